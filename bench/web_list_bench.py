#!/usr/bin/python3
"""The page's list of 10,000 demos sorted and filtered, in headless Chromium.

    bench/web_list_bench.py [runs, default 5]

Builds the tool (build/) and the page (make web), makes 10,000 demos with
make_bench_archive (recordings, 185 MB) in $BENCH_DIR/list (default
/tmp/tikvor-web-bench, kept for the next run), drops them all on the page and,
once every row is read, times in the same page, `runs` times each: a click on
each column's heading (sorted one way, then the other, then back to the order
dropped) and each keystroke typed into the filter ("green", "2.1",
"demo001": a colour, a version, names; each letter, then deleted letter by
letter), from the event
until the frame after it has been drawn (a requestAnimationFrame, then a
task). Prints the medians and the slowest beside the target, 100 ms, and the
reference: the browser's own sort of the 10,000 names (Intl.Collator) in the
same page. Needs chromium, chromium-driver, python3-selenium and emscripten
(Debian)."""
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
WORK = os.path.join(os.environ.get("BENCH_DIR", "/tmp/tikvor-web-bench"), "list")
SITE = os.path.join(ROOT, "build-web", "site", "index.html")
COUNT = 10000
TARGET = 100
WORDS = ["green", "2.1", "demo001"]

# The time from an action (a script run in the page) to the frame after it.
TIMED = """
const done = arguments[arguments.length - 1];
const start = performance.now();
(new Function(arguments[0]))();
requestAnimationFrame(() => setTimeout(() => done(performance.now() - start), 0));"""
CLICK = "document.querySelector('button.sort[data-order=%s]').click()"
TYPE = ("const f = document.getElementById('filter'); f.value = %r;"
        "f.dispatchEvent(new Event('input', {bubbles: true}))")
REFERENCE = """
const done = arguments[arguments.length - 1];
const names = demos.map((d) => d.name);
const collator = new Intl.Collator(undefined, { numeric: true });
const start = performance.now();
names.sort(collator.compare);
done(performance.now() - start);"""


def make_demos():
    subprocess.run(["cmake", "--build", "build", "--target", "make_bench_archive"], cwd=ROOT, check=True,
                   stdout=subprocess.DEVNULL)
    subprocess.run(["make", "web"], cwd=ROOT, check=True, stdout=subprocess.DEVNULL)
    if not os.path.exists(os.path.join(WORK, "done")):
        os.makedirs(WORK, exist_ok=True)
        subprocess.run([os.path.join(ROOT, "build/bench/make_bench_archive"), WORK, str(COUNT), "recordings"],
                       check=True)
        open(os.path.join(WORK, "done"), "w").close()
    return sorted(glob.glob(os.path.join(WORK, "*.lmp")))


def main():
    paths = make_demos()
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for argument in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                     "--window-size=1280,1000"):
        options.add_argument(argument)
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    driver.set_script_timeout(300)
    print(subprocess.run(["sh", "-c", "grep -m 1 'model name' /proc/cpuinfo | cut -d: -f2-"], capture_output=True,
                         text=True).stdout.strip(), f"({os.cpu_count()} processors),", driver.capabilities["browserVersion"])
    driver.get("file://" + SITE)
    driver.execute_script("window.tool !== undefined")
    driver.find_element(By.ID, "choose").send_keys("\n".join(paths))
    deadline = time.time() + 600
    while not driver.execute_script("return document.getElementById('status').textContent === arguments[0]",
                                    f"{len(paths)} demos read."):
        if time.time() > deadline:
            sys.exit("the page did not read the demos in 10 minutes")
        time.sleep(0.2)
    print(f"{len(paths)} demos listed; {RUNS} runs of each action, from the event to the frame after it")
    sorts, filters = {}, {}
    for _ in range(RUNS):
        for column in ("name", "version", "engine", "players", "length", "verdict"):
            for way in ("ascending", "descending", "as dropped"):
                sorts.setdefault(f"{column}, {way}", []).append(driver.execute_async_script(TIMED, CLICK % column))
        for word in WORDS:
            typed = [word[:i] for i in range(1, len(word) + 1)]
            for value in typed + typed[-2::-1] + [""]:
                times = filters.setdefault(f"{word!r}, each keystroke", [])
                times.append(driver.execute_async_script(TIMED, TYPE % value))
        shown = driver.execute_script("return document.getElementById('shown-count').textContent")
        assert shown == f"{len(paths)} of {len(paths)} demos", shown
    reference = statistics.median(driver.execute_async_script(REFERENCE) for _ in range(RUNS))
    print(f"{'action':40} {'median':>8} {'slowest':>8} {'target':>7}")
    for name, times in [*sorts.items(), *filters.items()]:
        print(f"{name:40} {statistics.median(times):6.1f}ms {max(times):6.1f}ms {TARGET:5}ms")
    print(f"reference: the browser's own sort of the {len(paths)} names: {reference:.1f} ms")
    driver.quit()


if __name__ == "__main__":
    main()
