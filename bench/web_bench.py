#!/usr/bin/python3
"""The page's speed and memory in headless Chromium, beside the native tool's.

    bench/web_bench.py [runs, default 5] [word ...]

(With words, only the cases whose names hold one of them: 64, 256, 1000.)

Builds the tool (build/) and the page (make web), makes demos with
make_bench_demo and make_bench_archive in $BENCH_DIR (default
/tmp/tikvor-web-bench, kept for the next run) and, for each case, in turn and
in the same page: the browser's own read of the same files (File.arrayBuffer()
of each, all at once: the reference), and the time from the
files being chosen until the page shows the report (one demo) or every demo's
row of the list (the archive). Prints the medians, their ratio, the target,
the page's peak memory (the renderer's peak resident memory, reset before each
run once the reference's bytes are collected, less what it held then) and the
native `tikvor -scan -stats -lastuse`
(or `-json ...` over the archive) beside them.
Needs chromium, chromium-driver, python3-selenium and emscripten (Debian)."""
import glob
import os
import statistics
import subprocess
import sys
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
RUNS = int(sys.argv[1]) if len(sys.argv) > 1 else 5
WORDS = sys.argv[2:]
WORK = os.environ.get("BENCH_DIR", "/tmp/tikvor-web-bench")
TOOL = os.path.join(ROOT, "build", "tikvor")
SITE = os.path.join(ROOT, "build-web", "site", "index.html")

# name, files (made below), target
CASES = [
    ("64 MiB, 1 player, 4-byte commands", ["classic64.lmp"], 1.5),
    ("64 MiB, 4 players, 5-byte, long header, footer", ["long64.lmp"], 1.5),
    ("256 MiB, 1 player, 4-byte commands", ["classic256.lmp"], 1.5),
    ("256 MiB, 4 players, 5-byte, long header, footer", ["long256.lmp"], 1.5),
    ("1000 demos of the archive bench (152 MiB)", "archive", 1.5),
]


def make_demos():
    subprocess.run(["cmake", "--build", "build", "--target", "tikvor", "make_bench_demo", "make_bench_archive"],
                   cwd=ROOT, check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["make", "web"], cwd=ROOT, check=True, stdout=subprocess.DEVNULL)
    os.makedirs(WORK, exist_ok=True)
    for name, kib, players, layout in [("classic64.lmp", 65536, 1, "classic"), ("long64.lmp", 65536, 4, "long-header"),
                                       ("classic256.lmp", 262144, 1, "classic"),
                                       ("long256.lmp", 262144, 4, "long-header")]:
        if not os.path.exists(os.path.join(WORK, name)):
            subprocess.run([os.path.join(ROOT, "build/bench/make_bench_demo"), os.path.join(WORK, name), str(kib),
                            str(players), layout], check=True)
    archive = os.path.join(WORK, "archive")
    if not os.path.exists(os.path.join(archive, "done")):
        os.makedirs(archive, exist_ok=True)
        subprocess.run([os.path.join(ROOT, "build/bench/make_bench_archive"), archive, "1000"], check=True)
        open(os.path.join(archive, "done"), "w").close()


def renderers(root_pid):
    """The renderer processes under the browser that chromedriver started."""
    children = {}
    for status in glob.glob("/proc/[0-9]*/status"):
        try:
            with open(status) as f:
                fields = dict(line.split(":\t", 1) for line in f if ":\t" in line)
            children.setdefault(int(fields["PPid"]), []).append(int(fields["Pid"]))
        except (OSError, KeyError, ValueError):
            pass
    found, todo = [], [root_pid]
    while todo:
        pid = todo.pop()
        for child in children.get(pid, []):
            todo.append(child)
            try:
                with open(f"/proc/{child}/cmdline", "rb") as f:
                    if b"--type=renderer" in f.read():
                        found.append(child)
            except OSError:
                pass
    return found


def kib(pid, field):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    return 0


def native_ms(args):
    times = []
    for _ in range(RUNS):
        start = time.perf_counter()
        subprocess.run([TOOL] + args, stdout=subprocess.DEVNULL)
        times.append((time.perf_counter() - start) * 1000)
    return statistics.median(times)


def main():
    make_demos()
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for argument in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                     "--js-flags=--expose-gc"):
        options.add_argument(argument)
    service = Service("/usr/bin/chromedriver")
    driver = webdriver.Chrome(service=service, options=options)
    driver.set_script_timeout(300)
    print(subprocess.run(["sh", "-c", "grep -m 1 'model name' /proc/cpuinfo | cut -d: -f2-"], capture_output=True,
                         text=True).stdout.strip(), f"({os.cpu_count()} processors),", driver.capabilities["browserVersion"])
    print(f"{RUNS} runs each, medians; reference: File.arrayBuffer() of the same files in the same page")
    print(f"{'case':50} {'read':>8} {'page':>8} {'ratio':>6} {'target':>6} {'peak MiB':>9} {'native':>8}")
    for name, files, target in CASES:
        if WORDS and not any(word in name for word in WORDS):
            continue
        if files == "archive":
            paths = sorted(glob.glob(os.path.join(WORK, "archive", "*.lmp")))
            native = native_ms(["-json", "-scan", "-stats", "-lastuse", "-j", "1"] + paths)
        else:
            paths = [os.path.join(WORK, f) for f in files]
            native = native_ms(["-scan", "-stats", "-lastuse"] + paths)
        reads, pages, ratios, peaks = [], [], [], []
        for _ in range(RUNS):
            driver.get("file://" + SITE)
            driver.execute_script("window.tool !== undefined")
            driver.execute_script("const i = document.createElement('input'); i.type = 'file'; i.multiple = true;"
                                  "i.id = 'reference'; document.body.append(i);")
            driver.find_element(By.ID, "reference").send_keys("\n".join(paths))
            read = driver.execute_async_script("""
                const done = arguments[arguments.length - 1];
                const files = [...document.getElementById('reference').files];
                const start = performance.now();
                Promise.all(files.map((f) => f.arrayBuffer())).then(() => done(performance.now() - start));""")
            driver.execute_script("gc()")  # the reference's bytes do not count in the page's peak
            time.sleep(0.3)
            pids = renderers(service.process.pid)
            before = {pid: kib(pid, "VmRSS") for pid in pids}
            for pid in pids:
                with open(f"/proc/{pid}/clear_refs", "w") as f:
                    f.write("5")  # the peak starts again from here
            driver.execute_script("""
                window.benchStart = null; window.benchEnd = null;
                document.getElementById('choose').addEventListener('change',
                    () => { window.benchStart = performance.now(); }, {capture: true});
                const ready = arguments[0] === 1
                    ? () => document.getElementById('report').textContent.startsWith('TIKVOR')
                    : () => document.getElementById('status').textContent.endsWith('demos read.');
                new MutationObserver(() => { if (window.benchEnd === null && ready()) window.benchEnd = performance.now(); })
                    .observe(document.body, {childList: true, characterData: true, subtree: true});""", len(paths))
            driver.find_element(By.ID, "choose").send_keys("\n".join(paths))
            deadline = time.time() + 120
            page = None
            while page is None and time.time() < deadline:
                page = driver.execute_script("return window.benchEnd === null ? null : window.benchEnd - window.benchStart")
                time.sleep(0.005)
            peaks.append(max(kib(pid, "VmHWM") - before[pid] for pid in pids) / 1024)
            reads.append(read)
            pages.append(page)
            ratios.append(page / read)
        print(f"{name:50} {statistics.median(reads):7.0f}ms {statistics.median(pages):7.0f}ms "
              f"{statistics.median(ratios):6.2f} {target:6} {statistics.median(peaks):9.1f} {native:6.0f}ms"
              f"   (ratios {min(ratios):.2f} to {max(ratios):.2f})")
    driver.quit()


if __name__ == "__main__":
    main()
