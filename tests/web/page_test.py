#!/usr/bin/python3
"""The page (build-web/site/index.html) in headless Chromium, driven with
Selenium, held against the native tool: every demo dropped on the page gives
the report and the JSON that build/tikvor prints for it, byte for byte, and
every edit downloaded from the page is the native edit's file.

    page_test.py --site build-web/site/index.html --tikvor build/tikvor \
        --fixtures build/tests/web/write_web_fixtures --cache build/tests/web [unittest arguments]

The accessibility checks run axe-core, fetched once from the npm registry
(AXE_VERSION, checked against its integrity hash) and kept in --cache; where
it cannot be fetched they are skipped, saying why.

Exits 77 (skipped) with the packages to install when Chromium, its driver or
Selenium is missing, and when the tool runs under a launcher
($TIKVOR_TEST_LAUNCHER: wine, valgrind), which has nothing to do with the
page; TIKVOR_WEB_REQUIRED=1 makes a skip a failure."""
import argparse
import base64
import contextlib
import hashlib
import http.server
import io
import json
import os
import re
import shutil
import subprocess
import sys
import tarfile
import tempfile
import threading
import time
import unittest
import urllib.request

SKIP = 77
PACKAGES = "chromium chromium-driver python3-selenium"
CHROMIUM = "/usr/bin/chromium"
CHROMEDRIVER = "/usr/bin/chromedriver"


def skip(reason):
    print(reason)
    sys.exit(1 if os.environ.get("TIKVOR_WEB_REQUIRED") == "1" else SKIP)


try:
    from selenium import webdriver
    from selenium.common.exceptions import TimeoutException
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.action_chains import ActionChains
    from selenium.webdriver.common.actions.action_builder import ActionBuilder
    from selenium.webdriver.common.by import By
    from selenium.webdriver.common.keys import Keys
    from selenium.webdriver.support import expected_conditions
    from selenium.webdriver.support.ui import WebDriverWait
except ImportError:
    webdriver = None

ARGS = None  # the command line: --site, --tikvor, --fixtures, --cache
FIXTURES = None  # the folder the demos were written into
DEMOS = []  # the demos' names there, layout fixtures first
NOT_DEMOS = ["picture.png", "empty.lmp"]
REPORT = ["-scan", "-stats", "-lastuse"]
NO_SUSPENDING = "delete WebAssembly.Suspending;"  # before the worker's script: it reads the files itself
LIST = ["-json", "-scan", "-stats", "-lastuse"]


def native(args, cwd):
    """build/tikvor's standard output and exit status, run in `cwd`."""
    run = subprocess.run([ARGS.tikvor] + args, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    return run.stdout, run.returncode


def native_edit(args, demo, extra=()):
    """The native edit of a copy of `demo` in a folder of its own: its
    output, and the bytes of each file there afterwards."""
    folder = tempfile.mkdtemp(dir=os.path.dirname(FIXTURES))
    try:
        for name in (demo, *extra):
            shutil.copy(os.path.join(FIXTURES, name), folder)
        out, status = native(args, folder)
        files = {}
        for name in os.listdir(folder):
            with open(os.path.join(folder, name), "rb") as f:
                files[name] = f.read()
        return out, status, files
    finally:
        shutil.rmtree(folder)


class Browser:
    """One headless Chromium on the page, its downloads going to a folder of
    its own, its requests logged; `before`: a script run in the page before
    its own; `args`: more of Chromium's arguments; `home`: its HOME (and
    XDG folders), where an installed app puts its desktop entry, icons and
    file types."""

    def __init__(self, url, before=None, args=(), home=None):
        self.downloads = tempfile.mkdtemp(dir=os.path.dirname(FIXTURES))
        self.events = []
        options = webdriver.ChromeOptions()
        options.binary_location = CHROMIUM
        for argument in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                         "--window-size=1280,1000", "--disable-background-networking",
                         "--disable-component-update", "--no-first-run", *args):
            options.add_argument(argument)
        options.add_experimental_option("prefs", {
            "download.default_directory": self.downloads,
            "download.prompt_for_download": False,
            # Each download let through: Chromium otherwise lets one through
            # and holds the next until a click it counts, which a wait of the
            # page (or a download after a run) does not always bring.
            "profile.default_content_setting_values.automatic_downloads": 1,
        })
        options.set_capability("goog:loggingPrefs", {"performance": "ALL", "browser": "ALL"})
        env = None
        if home is not None:
            env = dict(os.environ, HOME=home, XDG_DATA_HOME=os.path.join(home, ".local", "share"),
                       XDG_CONFIG_HOME=os.path.join(home, ".config"))
        self.driver = webdriver.Chrome(service=Service(CHROMEDRIVER, env=env), options=options)
        self.driver.execute_cdp_cmd("Page.setDownloadBehavior", {"behavior": "allow", "downloadPath": self.downloads})
        if before is not None:
            self.driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": before})
        self.driver.get(url)
        self.wait("return typeof tool === 'object'")

    def close(self):
        self.driver.quit()
        shutil.rmtree(self.downloads, ignore_errors=True)

    def js(self, script, *args):
        return self.driver.execute_script(script, *args)

    def wait(self, script, *args, timeout=30):
        try:
            return WebDriverWait(self.driver, timeout, poll_frequency=0.02).until(
                lambda driver: driver.execute_script(script, *args))
        except TimeoutException:
            raise AssertionError(f"the page did not get there in {timeout} s: {script}") from None

    def idle(self, timeout=30):
        self.wait("return document.getElementById('busy').hidden", timeout=timeout)

    def drop(self, names):
        """Chooses the files (in FIXTURES, or paths) as the file dialog would."""
        self.driver.find_element(By.ID, "choose").send_keys("\n".join(os.path.join(FIXTURES, n) for n in names))

    def drag(self, paths, element_id="drop"):
        """Drags the files or folders (paths) onto the element, as from a
        file manager: the drop's items carry their entries."""
        self.js("arguments[0].scrollIntoView()", self.driver.find_element(By.ID, element_id))
        rect = self.js("const r = arguments[0].getBoundingClientRect(); return [r.x + r.width / 2, r.y + r.height / 2]",
                       self.driver.find_element(By.ID, element_id))
        data = {"items": [], "files": list(paths), "dragOperationsMask": 1}
        for kind in ("dragEnter", "dragOver", "drop"):
            self.driver.execute_cdp_cmd("Input.dispatchDragEvent",
                                        {"type": kind, "x": rect[0], "y": rect[1], "data": data})

    @contextlib.contextmanager
    def worker(self, before="", after=""):
        """The tool's worker started again from its own script with `before`
        run first and `after` last, and as it was when done."""
        self.js("window.ownWorker = tool.url;"
                "tool.url = URL.createObjectURL(new Blob([arguments[0] + '\\n' + TIKVOR_WORKER + '\\n' + arguments[1]],"
                "                                        { type: 'text/javascript' }));"
                "tool.clear()", before, after)
        try:
            self.wait("return tool.isReady")
            yield
        finally:
            self.js("tool.url = window.ownWorker; tool.clear()")
            self.wait("return tool.isReady && tool.feeds")

    def text(self, element_id):
        return self.driver.find_element(By.ID, element_id).get_attribute("textContent")

    def report(self, timeout=30):
        self.wait("const r = document.getElementById('report').textContent;"
                  "return r !== '' && r !== 'Reading...'", timeout=timeout)
        return self.text("report").encode()

    def json_line(self, timeout=30):
        self.wait("return document.getElementById('json').dataset.line !== undefined", timeout=timeout)
        return self.js("return document.getElementById('json').dataset.line").encode()

    def choose(self, label):
        """Chooses the demo whose row is named `label` (a name, or for a
        second file of it "name (2nd of that name)")."""
        self.js("const tr = [...document.querySelectorAll('#demos tr')].find(tr => [...tr.cells[0].childNodes]"
                "  .filter(n => !(n.classList && (n.classList.contains('reason') || n.classList.contains('made')))).map(n => n.textContent).join('')"
                "  === arguments[0]);"
                "tr.querySelector('button.name').click()", label)
        self.wait("return document.getElementById('chosen-name').textContent === arguments[0]", label)

    def rows(self):
        """Each row's cells' texts; the reason under a name (a refusal, the
        damage found) is left out: reasons() has it; and a made demo's mark."""
        return self.js("return [...document.querySelectorAll('#demos tr')].map(tr => [...tr.cells].map("
                       "td => [...td.childNodes].filter(n => !(n.classList && (n.classList.contains('reason') || n.classList.contains('made'))))"
                       ".map(n => n.textContent).join('')))")

    def reasons(self):
        return self.js("return [...document.querySelectorAll('#demos tr')]"
                       ".map(tr => tr.querySelector('.reason')?.textContent ?? '')")

    def edit(self, form, **values):
        """Fills in an edit's form and submits it; the tool's output and the
        download offered (its name), or None. The demo an edit makes is
        chosen at once, its download in its view; edit_download() takes it."""
        self.js("document.getElementById('edit-output').textContent = ''; "
                "document.getElementById('edit-result').hidden = true")
        for name, value in values.items():
            self.js("document.getElementById(arguments[0]).elements[arguments[1]].value = arguments[2]",
                    form, name, value)
        before = self.text("chosen-name")
        self.js("document.getElementById(arguments[0]).requestSubmit()", form)
        self.wait("return document.getElementById('edit-output').textContent !== ''")
        self.idle()
        self.offered_by = ("made-download" if self.text("chosen-name") != before else
                           None if self.js("return document.getElementById('edit-result').hidden") else
                           "edit-download")
        offered = None if self.offered_by is None else self.js("return document.getElementById(arguments[0]).download",
                                                                self.offered_by)
        return self.text("edit-output").encode(), offered

    def edit_download(self, name):
        """The bytes of the last edit's download, `name`."""
        return self.download(self.click(self.offered_by), name)

    def download(self, click, name):
        """Clicks what downloads `name` and returns the file's bytes."""
        return self.downloads_of(click, [name])[name]

    def downloads_of(self, click, names):
        """Clicks what downloads each of `names`: {name: the file's bytes}.
        The wait follows the browser's own events: each download begun
        under its name, then completed; its file is then in the folder."""
        paths = {name: os.path.join(self.downloads, name) for name in names}
        for path in paths.values():
            if os.path.exists(path):
                os.remove(path)
        seen = len(self.log())
        click()

        def states():
            """Each name's download state as the browser tells it, once begun."""
            guids, found = {}, {}
            for message in self.log()[seen:]:
                params = message.get("params", {})
                if message["method"] == "Page.downloadWillBegin" and params["suggestedFilename"] in paths:
                    guids[params["guid"]] = params["suggestedFilename"]
                    found[params["suggestedFilename"]] = "begun"
                elif message["method"] == "Page.downloadProgress" and params["guid"] in guids:
                    found[guids[params["guid"]]] = params["state"]
            return found

        # A download the page asks for begins at once; a begun one may take
        # long on a loaded machine, and is waited for to its end.
        begun_by = time.time() + 20
        ended_by = time.time() + 120
        while time.time() < ended_by:
            found = states()
            if len(found) < len(paths) and time.time() > begun_by:
                break
            if any(state in ("canceled", "interrupted") for state in found.values()):
                break
            if (all(found.get(name) == "completed" for name in paths) and
                    all(os.path.exists(path) and not os.path.exists(path + ".crdownload") for path in paths.values())):
                files = {}
                for name, path in paths.items():
                    with open(path, "rb") as f:
                        files[name] = f.read()
                return files
            time.sleep(0.05)
        events = [message for message in self.log()[seen:] if "download" in message["method"].lower()]
        raise AssertionError(f"no download of {[n for n in names if not os.path.exists(paths[n])]}: "
                             f"{os.listdir(self.downloads)}; the browser's download states {states()}, "
                             f"its events: {events}")

    def click(self, element_id):
        """A click on the element, brought to the window's middle first:
        the progress and status bar stays over the window's top."""
        def click():
            element = self.driver.find_element(By.ID, element_id)
            self.js("arguments[0].scrollIntoView({block: 'center'})", element)
            element.click()
        return click

    def log(self):
        """Every event of the browser's own log so far (the DevTools
        protocol's messages), kept as it is read."""
        self.events.extend(json.loads(entry["message"])["message"] for entry in self.driver.get_log("performance"))
        return self.events

    def requests(self):
        """Every URL the browser asked for, from its own log."""
        return [message["params"]["request"]["url"] for message in self.log()
                if message["method"] == "Network.requestWillBeSent"]


def site_url():
    return "file://" + os.path.abspath(ARGS.site)


class ClearedPage(unittest.TestCase):
    """One browser for the tests of a class, each test on the page cleared."""

    @classmethod
    def setUpClass(cls):
        cls.browser = Browser(site_url())

    @classmethod
    def tearDownClass(cls):
        cls.browser.close()

    def setUp(self):
        self.browser.js("document.getElementById('clear').click()")


class Reports(ClearedPage):
    """Every demo on the page as the command line reports it."""

    def test_every_demo_dropped_at_once(self):
        # This Chromium suspends the tool while the reader reads the demos
        # for it (a feed).
        self.assertTrue(self.browser.js("return tool.feeds"))
        self.check_every_demo()

    def test_every_demo_dropped_at_once_in_a_browser_that_cannot_suspend(self):
        # A browser without JavaScript Promise Integration (no
        # WebAssembly.Suspending): the worker reads the files itself, 16 MiB
        # or many small files at a time. Here the tool's worker is started
        # again from its own script with Suspending taken away first.
        b = self.browser
        with b.worker(before=NO_SUSPENDING):
            self.assertFalse(b.js("return tool.feeds"))
            self.check_every_demo()

    def check_every_demo(self):
        b = self.browser
        names = DEMOS + NOT_DEMOS
        b.drop(names)
        b.wait("return [...document.querySelectorAll('#demos tr')].every("
               "tr => tr.cells[5].textContent !== 'reading...')")
        b.idle()
        # The JSON Lines of every demo: the native run over the same names.
        expected, _ = native(LIST + names, FIXTURES)
        self.assertEqual(b.download(b.click("download-jsonl"), "demos.jsonl"), expected)
        # The list: each row's facts from its JSON object.
        lines = [json.loads(line) for line in expected.decode().splitlines()]
        rows = b.rows()
        self.assertEqual([r[0] for r in rows], names)
        for row, reason, facts in zip(rows, b.reasons(), lines):
            with self.subTest(demo=row[0]):
                # Why a demo is refused, or its damage, stands under its name.
                self.assertEqual(reason, facts.get("error", "\n".join(facts.get("damage", []))))
                if "error" in facts:
                    self.assertEqual(row[5], "refused")
                    continue
                self.assertEqual(row[1], facts["version"])
                self.assertEqual(row[3], " ".join(facts["players"]))
                self.assertEqual(row[5], "damage found" if facts["damage"] else "sound")
                self.assertEqual(row[2], (facts["footer"] or {}).get("recorded_with", ""))
        # A click on a row: its report and its JSON, as the binary prints them.
        for name, facts in zip(names, lines):
            with self.subTest(demo=name):
                b.choose(name)
                self.assertEqual(b.report(), native(REPORT + [name], FIXTURES)[0])
                self.assertEqual(b.json_line(), native(LIST + [name], FIXTURES)[0])
                # The collapsible view's text is the same JSON object.
                self.assertEqual(json.loads(b.text("json")), facts)
        self.assertIn(b"End LMP (=128) in middle of a gametic!", native(REPORT + ["cut.lmp"], FIXTURES)[0])

    def test_many_demos_with_large_ones_among_them(self):
        # More demos than a block of the list's rows and than the reader's
        # first reads, small ones read many at a time and two of several MiB
        # read a part at a time among them: the list and the JSON Lines as
        # the native run over the same files.
        b = self.browser
        small = [n for n in DEMOS if n not in ("random.lmp", "turns.lmp")]
        folder = tempfile.mkdtemp(dir=os.path.dirname(FIXTURES))
        try:
            names = []
            for i in range(130):
                demo = "random.lmp" if i == 60 else "turns.lmp" if i == 61 else small[i % len(small)]
                names.append(f"{i:03}-{demo}")
                shutil.copy(os.path.join(FIXTURES, demo), os.path.join(folder, names[-1]))
            b.drop([os.path.join(folder, n) for n in names])
            b.wait("return document.getElementById('status').textContent === '130 demos read.'")
            expected, _ = native(LIST + names, folder)
            self.assertEqual(b.download(b.click("download-jsonl"), "demos.jsonl"), expected)
            self.assertEqual([r[0] for r in b.rows()], names)
            self.assertNotIn("reading...", [r[5] for r in b.rows()])
        finally:
            shutil.rmtree(folder)

    def test_the_timeline_is_the_tools_picture(self):
        # The chosen demo's picture on the page and its download are the
        # native -svg file, byte for byte: a classic demo, a 5-byte one, a
        # damaged one and one of several MiB read a part at a time; a file
        # the tool refuses gets none.
        b = self.browser
        demos = ["sample.lmp", "v221.lmp", "cut.lmp", "random.lmp"]
        b.drop(demos + ["picture.png"])
        b.idle()
        folder = tempfile.mkdtemp(dir=os.path.dirname(FIXTURES))
        try:
            for name in demos:
                with self.subTest(demo=name):
                    b.choose(name)
                    svg = name.replace(".lmp", ".svg")
                    b.wait("return !document.getElementById('picture').hidden && "
                           "document.getElementById('picture-download').download === arguments[0]", svg)
                    # The image shown is the download's bytes.
                    self.assertTrue(b.js("const i = document.getElementById('picture-image');"
                                         "return i.src === document.getElementById('picture-download').href"))
                    out, status = native(["-svg", os.path.join(folder, svg), name], FIXTURES)
                    self.assertEqual(status, 0, out)
                    with open(os.path.join(folder, svg), "rb") as f:
                        self.assertEqual(b.download(b.click("picture-download"), svg), f.read())
            b.choose("picture.png")
            b.report()
            b.idle()
            self.assertTrue(b.js("return document.getElementById('picture').hidden"))
        finally:
            shutil.rmtree(folder)

    def test_a_single_dropped_demo_is_chosen_at_once(self):
        b = self.browser
        b.drop(["sample.lmp"])
        self.assertEqual(b.report(), native(REPORT + ["sample.lmp"], FIXTURES)[0])
        self.assertEqual(b.json_line(), native(LIST + ["sample.lmp"], FIXTURES)[0])
        self.assertEqual(b.text("chosen-name"), "sample.lmp")


class Edits(unittest.TestCase):
    """Each edit downloaded from the page is the native edit's file."""

    @classmethod
    def setUpClass(cls):
        cls.browser = Browser(site_url())
        cls.browser.drop(["v221.lmp", "sample.lmp", "v221old.lmp"])
        cls.browser.idle()

    @classmethod
    def tearDownClass(cls):
        cls.browser.close()

    def check(self, demo, form, values, args, name, extra=()):
        b = self.browser
        b.choose(demo)
        out, offered = b.edit(form, **values)
        native_out, status, files = native_edit(args, demo, extra)
        self.assertEqual(status, 0, native_out)
        self.assertEqual(out, native_out)
        self.assertEqual(offered, name)
        written = args[3] if args[0] == "-copy" else args[2] if args[0] == "-compile" else demo
        self.assertEqual(b.edit_download(name), files[written])
        return files[written]

    def test_view(self):
        self.check("v221.lmp", "edit-view", {"player": "3"}, ["-view", "3", "v221.lmp"], "v221-view-3.lmp")

    def test_copy(self):
        self.check("sample.lmp", "edit-copy", {"from": "100", "to": "349"},
                   ["-copy", "100", "349", "sample-copy-100-349.lmp", "sample.lmp"], "sample-copy-100-349.lmp")

    def test_cut(self):
        self.check("v221.lmp", "edit-cut", {"from": "1", "to": "2"}, ["-cut", "1", "2", "v221.lmp"],
                   "v221-cut-1-2.lmp")

    def test_unpause(self):
        new = self.check("v221.lmp", "edit-unpause", {}, ["-unpause", "v221.lmp"], "v221-unpause.lmp")
        with open(os.path.join(FIXTURES, "v221.lmp"), "rb") as f:
            self.assertLess(len(new), len(f.read()))  # the fixture's pause is gone

    def test_append(self):
        b = self.browser
        b.choose("v221.lmp")
        b.js("const s = document.querySelector('#edit-append select');"
             "s.value = [...s.options].find(o => o.textContent === 'v221old.lmp').value")
        out, offered = b.edit("edit-append")
        native_out, status, files = native_edit(["-append", "v221old.lmp", "v221.lmp"], "v221.lmp", ["v221old.lmp"])
        # v221old.lmp has a 2.21 header of another length: both refuse it alike.
        self.assertEqual((out, offered), (native_out, None) if status else (native_out, "v221-append-v221old.lmp"))
        self.check("sample.lmp", "edit-append", {"second": "1"}, ["-append", "sample.lmp", "sample.lmp"],
                   "sample-append-sample.lmp")

    def test_text_form_and_compile(self):
        b = self.browser
        b.choose("sample.lmp")
        dump, _ = native(["-dump", "sample.lmp"], FIXTURES)
        self.assertEqual(b.download(b.click("download-dump"), "sample.txt"), dump)
        b.js("document.querySelector('#edit-compile textarea').value = ''")
        b.click("fill-text")()
        b.wait("return document.querySelector('#edit-compile textarea').value !== ''")
        text = b.js("return document.querySelector('#edit-compile textarea').value").encode()
        self.assertEqual(text, dump)
        # An edited text: gametic 0 taken out.
        start = dump.index(b"\n0: ") + 1
        edited = dump[:start] + dump[dump.index(b"\n", start) + 1:]
        folder = tempfile.mkdtemp(dir=os.path.dirname(FIXTURES))
        try:
            with open(os.path.join(folder, "sample.txt"), "wb") as f:
                f.write(edited)
            native_out, status = native(["-compile", "sample.txt", "sample-compiled.lmp"], folder)
            with open(os.path.join(folder, "sample-compiled.lmp"), "rb") as f:
                compiled = f.read()
        finally:
            shutil.rmtree(folder)
        out, offered = b.edit("edit-compile", text=edited.decode())
        self.assertEqual((out, offered), (native_out, "sample-compiled.lmp"))
        self.assertEqual(b.edit_download("sample-compiled.lmp"), compiled)
        with open(os.path.join(FIXTURES, "sample.lmp"), "rb") as f:
            self.assertEqual(len(compiled), len(f.read()) - 8)  # a gametic of two 4-byte commands less

    def test_refused_edits_show_the_tools_refusal_and_offer_nothing(self):
        b = self.browser
        for demo, form, values, args in [
            ("v221.lmp", "edit-cut", {"from": "2", "to": "9"}, ["-cut", "2", "9", "v221.lmp"]),
            ("v221.lmp", "edit-cut", {"from": "a", "to": "1"}, ["-cut", "a", "1", "v221.lmp"]),
            ("sample.lmp", "edit-view", {"player": "4"}, ["-view", "4", "sample.lmp"]),
            ("sample.lmp", "edit-compile", {"text": "tikvor-demo 1\nheader 00\n"},
             ["-compile", "sample.txt", "sample-compiled.lmp"]),
        ]:
            with self.subTest(args=args):
                b.choose(demo)
                out, offered = b.edit(form, **values)
                folder = tempfile.mkdtemp(dir=os.path.dirname(FIXTURES))
                try:
                    shutil.copy(os.path.join(FIXTURES, demo), folder)
                    if args[0] == "-compile":
                        with open(os.path.join(folder, "sample.txt"), "w") as f:
                            f.write(values["text"])
                    native_out, status = native(args, folder)
                finally:
                    shutil.rmtree(folder)
                self.assertEqual(status, 1)
                self.assertIn(b"Error: ", out)
                self.assertEqual(out, native_out)
                self.assertIsNone(offered)


def fixture(name):
    with open(os.path.join(FIXTURES, name), "rb") as f:
        return f.read()


def native_in(files, args):
    """build/tikvor run in a folder of its own that holds `files` ({name:
    bytes}, a name may hold a folder): its output, exit status, and the bytes
    of each file there afterwards."""
    folder = tempfile.mkdtemp(dir=os.path.dirname(FIXTURES))
    try:
        for name, data in files.items():
            os.makedirs(os.path.dirname(os.path.join(folder, name)), exist_ok=True)
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)
        out, status = native(args, folder)
        after = {}
        for root, _, names in os.walk(folder):
            for name in names:
                with open(os.path.join(root, name), "rb") as f:
                    after[os.path.relpath(os.path.join(root, name), folder)] = f.read()
        return out, status, after
    finally:
        shutil.rmtree(folder)


class Failures(ClearedPage):
    """Whatever fails, the page says so where it happened and goes on: each
    case ends with a visible message, then the next demo's report is the
    native one."""

    NEXT = "v214.lmp"  # the demo each case ends with

    def setUp(self):
        super().setUp()
        self.folder = tempfile.mkdtemp(dir=os.path.dirname(FIXTURES))

    def tearDown(self):
        shutil.rmtree(self.folder)

    def put(self, name, demo):
        """A copy of the fixture `demo` in the case's own folder, as `name`."""
        path = os.path.join(self.folder, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        shutil.copy(os.path.join(FIXTURES, demo), path)
        return path

    def goes_on(self):
        b = self.browser
        b.idle()
        b.drop([self.NEXT])
        b.wait("return document.getElementById('chosen-name').textContent === arguments[0]", self.NEXT)
        self.assertEqual(b.report(), native(REPORT + [self.NEXT], FIXTURES)[0])
        b.idle()

    def verdict(self, path):
        return self.browser.js("const b = [...document.querySelectorAll('#demos button.name')]"
                               ".find(b => b.textContent === arguments[0]);"
                               "const tr = b.closest('tr');"
                               "return [tr.cells[5].textContent, tr.querySelector('.reason')?.textContent ?? '']", path)

    def listed(self):
        self.browser.wait("return [...document.querySelectorAll('#demos tr')].every("
                          "tr => tr.cells[5].textContent !== 'reading...')")
        self.browser.idle()

    def note(self):
        self.browser.wait("return !document.getElementById('chosen-note').hidden")
        return self.browser.text("chosen-note-text")

    def test_a_folder_dragged_in_with_demos(self):
        # The folder is refused as the tool refuses one; the demo beside it
        # is read. Told by its FileSystemHandle once that is there, or, in a
        # browser without them, by its entry.
        b = self.browser
        os.mkdir(os.path.join(self.folder, "demos"))
        demo = self.put("sample.lmp", "sample.lmp")
        expected, _, _ = native_in({"sample.lmp": fixture("sample.lmp"), "demos/x": b""},
                                   LIST + ["demos", "sample.lmp"])
        for way in ("handles", "entries"):
            with self.subTest(way=way):
                b.js("document.getElementById('clear').click()")
                if way == "entries":
                    b.js("window.handle = DataTransferItem.prototype.getAsFileSystemHandle;"
                         "delete DataTransferItem.prototype.getAsFileSystemHandle")
                try:
                    b.drag([os.path.join(self.folder, "demos"), demo])
                    self.listed()
                finally:
                    if way == "entries":
                        b.js("DataTransferItem.prototype.getAsFileSystemHandle = window.handle")
                self.assertEqual(b.download(b.click("download-jsonl"), "demos.jsonl"), expected)
                self.assertEqual(self.verdict("demos"), ["refused", 'cannot open file "demos"'])
                b.choose("demos")
                self.assertIn(b'Error: cannot open file "demos"', b.report())
        self.goes_on()

    def test_a_file_replaced_or_deleted_after_the_drop(self):
        self.check_changed_files()

    def test_a_file_replaced_or_deleted_after_the_drop_in_a_browser_that_cannot_suspend(self):
        # The tool's worker reads the files itself (see Reports).
        with self.browser.worker(before=NO_SUSPENDING):
            self.check_changed_files()

    def check_changed_files(self):
        b = self.browser
        for how, change, through in [
            # Dragged in: read again as it is now where it is there.
            ("replaced", "dragged", "read as it is now"),
            ("deleted", "dragged", "refused"),
            # Chosen in the dialog: refused, and chosen again with Read again.
            ("replaced", "chosen", "chosen again"),
            ("deleted", "chosen", "refused"),
        ]:
            with self.subTest(how=how, change=change):
                b.js("document.getElementById('clear').click()")
                run = self.put("run.lmp", "sample.lmp")
                other = self.put("other.lmp", "v221.lmp")
                if change == "dragged":
                    b.drag([run, other])
                else:
                    b.drop([run, other])
                self.listed()
                if how == "replaced":
                    os.remove(run)  # the game records over it
                    self.put("run.lmp", "v200.lmp")
                else:
                    os.remove(run)
                b.choose("run.lmp")
                if through == "read as it is now":
                    self.assertEqual(b.report(), native(REPORT + ["run.lmp"], self.folder)[0])
                    b.wait("return document.getElementById('json').dataset.line !== undefined")
                    self.assertEqual(b.json_line(), native(LIST + ["run.lmp"], self.folder)[0])
                    continue
                self.assertIn(b'Error: cannot read file "run.lmp"', b.report())
                self.assertEqual(self.note(), "run.lmp is not there any more." if how == "deleted" else
                                 "run.lmp changed since it was dropped, or cannot be read.")
                b.idle()
                self.assertTrue(self.verdict("run.lmp")[0].startswith("refused"))
                if through == "chosen again":
                    # Read again opens the dialog for this one file.
                    b.js("window.opened = 0; document.getElementById('choose-again').addEventListener("
                         "'click', e => { window.opened++; e.preventDefault(); }, {once: true})")
                    b.js("document.getElementById('read-again').click()")
                    self.assertEqual(b.js("return window.opened"), 1)
                    b.driver.find_element(By.ID, "choose-again").send_keys(run)
                    b.wait("return document.getElementById('chosen-note').hidden")
                    self.assertEqual(b.report(), native(REPORT + ["run.lmp"], self.folder)[0])
                    self.assertEqual(b.json_line(), native(LIST + ["run.lmp"], self.folder)[0])
                b.idle()
        self.goes_on()

    def test_the_same_name_twice_then_each_edit_with_its_default(self):
        # Two demos named sample.lmp, then cut.lmp: the second is shown as
        # the second of that name, and the tool is given its name, as for
        # any sample.lmp: its JSON line, report, picture and text form are
        # the native ones of a sample.lmp. Each edit of it with the form as
        # it stands is the native edit, the first as 1/sample.lmp beside it.
        b = self.browser
        first, second = fixture("sample.lmp"), fixture("block109.lmp")
        b.drop(["sample.lmp", self.put("sample.lmp", "block109.lmp"), "cut.lmp"])
        self.listed()
        self.assertEqual([r[0] for r in b.rows()], ["sample.lmp", "sample.lmp (2nd of that name)", "cut.lmp"])
        line, _, _ = native_in({"sample.lmp": second}, LIST + ["sample.lmp"])
        self.assertEqual(json.loads(line)["file"], "sample.lmp")
        # A line each, in the order dropped.
        lines = native(LIST + ["sample.lmp"], FIXTURES)[0] + line + native(LIST + ["cut.lmp"], FIXTURES)[0]
        self.assertEqual(b.download(b.click("download-jsonl"), "demos.jsonl"), lines)
        b.choose("sample.lmp (2nd of that name)")
        self.assertEqual(b.json_line(), line)
        report, _, _ = native_in({"sample.lmp": second}, REPORT + ["sample.lmp"])
        self.assertIn(b"File name       : sample.lmp\n", report)
        self.assertEqual(b.report(), report)
        b.wait("return !document.getElementById('picture').hidden")
        _, _, drawn = native_in({"sample.lmp": second}, ["-svg", "sample.svg", "sample.lmp"])
        self.assertEqual(b.download(b.click("picture-download"), "sample.svg"), drawn["sample.svg"])
        b.idle()
        b.js("for (const form of document.querySelectorAll('.edits form')) form.reset()")
        cases = [
            ("edit-view", ["-view", "1", "sample.lmp"], "sample-view-1.lmp", "sample.lmp"),
            ("edit-copy", ["-copy", "0", "", "sample-copy-0-.lmp", "sample.lmp"], None, None),
            ("edit-cut", ["-cut", "", "", "sample.lmp"], None, None),
            ("edit-unpause", ["-unpause", "sample.lmp"], "sample-unpause.lmp", "sample.lmp"),
            ("edit-append", ["-append", "1/sample.lmp", "sample.lmp"], "sample-append-sample.lmp", "sample.lmp"),
            ("edit-compile", ["-compile", "sample.txt", "sample-compiled.lmp"], None, None),
        ]
        for form, args, offered, written in cases:
            with self.subTest(form=form):
                files = {"sample.lmp": second, "1/sample.lmp": first}
                if form == "edit-compile":
                    files = {"sample.txt": b""}
                out, status, after = native_in(files, args)
                self.assertEqual(status, 0 if offered else 1, out)
                self.assertEqual(b.edit(form), (out, offered))
                if offered:
                    self.assertEqual(b.edit_download(offered), after[written])
                    # Its new demo is chosen: the next edit is of the one before.
                    b.choose("sample.lmp (2nd of that name)")
                    b.idle()
        # The text form after them.
        dump, _, _ = native_in({"sample.lmp": second}, ["-dump", "sample.lmp"])
        self.assertEqual(b.download(b.click("download-dump"), "sample.txt"), dump)
        # The second appended to another demo: given by its name.
        b.choose("cut.lmp")
        out, status, after = native_in({"sample.lmp": second, "cut.lmp": fixture("cut.lmp")},
                                       ["-append", "sample.lmp", "cut.lmp"])
        self.assertEqual(status, 0, out)
        self.assertEqual(b.edit("edit-append", second="1"), (out, "cut-append-sample.lmp"))
        self.assertEqual(b.edit_download("cut-append-sample.lmp"), after["cut.lmp"])
        self.goes_on()

    def test_names_beginning_with_a_dash(self):
        # The tool takes them as files (./-b.lmp), not as its options.
        b = self.browser
        names = ["a.lmp", "-b.lmp", "c.lmp", "-dump"]
        for name, demo in zip(names, ["sample.lmp", "v221.lmp", "v200.lmp", "v111.lmp"]):
            self.put(name, demo)
        b.drop([os.path.join(self.folder, n) for n in names])
        self.listed()
        expected, _ = native(LIST + ["a.lmp", "./-b.lmp", "c.lmp", "./-dump"], self.folder)
        self.assertEqual(b.download(b.click("download-jsonl"), "demos.jsonl"), expected)
        lines = [json.loads(line) for line in expected.decode().splitlines()]
        self.assertEqual([r[1] for r in b.rows()], [line["version"] for line in lines])
        b.choose("-b.lmp")
        self.assertEqual(b.report(), native(REPORT + ["./-b.lmp"], self.folder)[0])
        out, status, after = native_in({"-b.lmp": fixture("v221.lmp")}, ["-view", "3", "./-b.lmp"])
        self.assertEqual(status, 0, out)
        self.assertEqual(b.edit("edit-view", player="3"), (out, "-b-view-3.lmp"))
        self.assertEqual(b.edit_download("-b-view-3.lmp"), after["-b.lmp"])
        self.goes_on()

    def stop_at(self, option):
        """Stop is pressed as soon as the page asks for the run of `option`
        (the first of its arguments), before the worker can answer."""
        self.browser.js("const run = tool.run.bind(tool);"
                        "tool.run = (request, work, how) => {"
                        "  const going = run(request, work, how);"
                        "  if (request.args[0] === arguments[0]) {"
                        "    tool.run = run;"
                        "    document.getElementById('stop').click();"
                        "  }"
                        "  return going;"
                        "}", option)

    def stopped(self):
        self.browser.wait("return document.getElementById('status').textContent === 'Stopped.'")
        self.browser.idle()

    def test_stop_at_several_points(self):
        # Every row and view is done or plainly stopped, with a way to run it
        # again.
        b = self.browser
        names = ["sample.lmp", "v221.lmp", "cut.lmp"]
        # The list of a drop.
        self.stop_at("-json")
        b.drop(names)
        self.stopped()
        self.assertEqual([r[5] for r in b.rows()], ["stopped Read again"] * 3)
        # JSON Lines then reads them.
        self.assertEqual(b.download(b.click("download-jsonl"), "demos.jsonl"), native(LIST + names, FIXTURES)[0])
        self.assertEqual([r[5] for r in b.rows()], ["sound", "sound", "damage found"])
        # A chosen demo's report and its JSON (a single drop: the list waits behind the report).
        b.js("document.getElementById('clear').click()")
        self.stop_at("-scan")
        b.drop(["v221.lmp"])
        self.stopped()
        self.assertEqual((b.text("report"), b.text("json"), self.note()), ("Stopped.", "Stopped.", "Stopped."))
        self.assertEqual(b.rows()[0][5], "stopped Read again")
        b.js("document.getElementById('read-again').click()")
        self.assertEqual(b.report(), native(REPORT + ["v221.lmp"], FIXTURES)[0])
        self.assertEqual(b.json_line(), native(LIST + ["v221.lmp"], FIXTURES)[0])
        b.wait("return document.getElementById('chosen-note').hidden")
        b.idle()
        # An edit, then the same edit again.
        self.stop_at("-cut")
        b.js("const form = document.getElementById('edit-cut');"
             "form.elements.from.value = '1'; form.elements.to.value = '2'; form.requestSubmit()")
        self.stopped()
        self.assertEqual(b.text("edit-output"), "Stopped.")
        out, status, after = native_in({"v221.lmp": fixture("v221.lmp")}, ["-cut", "1", "2", "v221.lmp"])
        self.assertEqual(b.edit("edit-cut", **{"from": "1", "to": "2"}), (out, "v221-cut-1-2.lmp"))
        self.assertEqual(b.edit_download("v221-cut-1-2.lmp"), after["v221.lmp"])
        # The text form (of the demo edited, the step before the one made).
        b.choose("v221.lmp")
        self.stop_at("-dump")
        b.click("download-dump")()
        self.stopped()
        b.wait("return !document.getElementById('download-dump').disabled")
        self.assertEqual(b.download(b.click("download-dump"), "v221.txt"), native(["-dump", "v221.lmp"], FIXTURES)[0])
        # The picture: none, and drawn when the demo is chosen again.
        b.js("document.getElementById('clear').click()")
        self.stop_at("-svg")
        b.drop(["sample.lmp"])
        self.stopped()
        self.assertEqual(b.report(), native(REPORT + ["sample.lmp"], FIXTURES)[0])
        self.assertTrue(b.js("return document.getElementById('picture').hidden"))
        self.assertEqual(self.note(), "Stopped.")
        b.choose("sample.lmp")
        b.wait("return !document.getElementById('picture').hidden")
        b.wait("return document.getElementById('chosen-note').hidden")
        self.goes_on()

    def test_a_run_that_breaks_off_and_a_step_that_fails(self):
        # The tool's worker started again with two faults put in: a run on
        # fault.lmp throws inside the tool, a text written for a compile
        # cannot be made. Each ends its run with a message where it was
        # asked for; the worker is started again after the first.
        b = self.browser
        faults = ("const plainMain = callMain;"
                  "callMain = (args) => { if (args.includes('fault.lmp')) throw new Error('out of memory');"
                  "                       return plainMain(args); };"
                  "const plainWrite = FS.writeFile;"
                  "FS.writeFile = (path, data, how) => { if (path.endsWith('.txt')) throw new FS.ErrnoError(20);"
                  "                                      return plainWrite(path, data, how); };")
        with b.worker(after=faults):
            b.drop([self.put("fault.lmp", "sample.lmp")])
            b.wait("return document.getElementById('status').textContent === arguments[0]",
                   "The tool's run broke off: out of memory.")
            self.assertEqual(self.note(), "The tool's run broke off: out of memory.")
            b.idle()
            self.assertEqual(self.verdict("fault.lmp")[0], "not read Read again")
            b.drop(["v221.lmp"])
            self.assertEqual(b.report(), native(REPORT + ["v221.lmp"], FIXTURES)[0])
            b.idle()
            out, _ = b.edit("edit-compile", text="tikvor-demo 1\n")
            self.assertEqual(out, b"The run could not start: a file of that name is there already.\n")
            self.assertEqual(b.text("status"), "The run could not start: a file of that name is there already.")
        self.goes_on()

    def test_a_demo_over_2_gib(self):
        # Read at offsets past 2 GiB: a sparse file, commands of zeros.
        b = self.browser
        path = os.path.join(self.folder, "big.lmp")
        size = 2 ** 31 + 8 * 1000
        with open(path, "wb") as f:
            f.write(fixture("sample.lmp")[:13])
            f.truncate(13 + size)
            f.seek(13 + size)
            f.write(b"\x80")
        b.drop([path])
        self.assertEqual(b.report(timeout=120), native(REPORT + ["big.lmp"], self.folder)[0])
        self.assertEqual(b.json_line(timeout=120), native(LIST + ["big.lmp"], self.folder)[0])
        b.idle(timeout=120)  # its picture
        self.goes_on()


class Editor(unittest.TestCase):
    """The editor of a text form and the edits' fields: the text's own demo
    names what it compiles into, edited text is not replaced unasked, a text
    file is held to the editor's size, and an edit's download stays with its
    demo."""

    @classmethod
    def setUpClass(cls):
        cls.browser = Browser(site_url())
        cls.browser.drop(["sample.lmp", "v221.lmp", "random.lmp"])
        cls.browser.idle()
        cls.folder = tempfile.mkdtemp(dir=os.path.dirname(FIXTURES))

    @classmethod
    def tearDownClass(cls):
        cls.browser.close()
        shutil.rmtree(cls.folder)

    def setUp(self):
        self.browser.js("const e = document.getElementById('editor'); e.value = '';"
                        "e.dispatchEvent(new Event('input'))")

    def editor(self):
        return self.browser.js("return document.getElementById('editor').value").encode()

    def fill(self, demo):
        b = self.browser
        b.choose(demo)
        b.click("fill-text")()
        b.wait("return document.getElementById('editor').value !== ''")
        b.idle()

    def type_text(self, value):
        self.browser.js("const e = document.getElementById('editor'); e.value = arguments[0];"
                        "e.dispatchEvent(new Event('input'))", value)

    def compiled(self, name, text):
        """The native compile of `text` saved as `name`: output, the demo."""
        base = name[:-4]
        out, status, after = native_in({name: text}, ["-compile", name, base + "-compiled.lmp"])
        self.assertEqual(status, 0, out)
        return out, after[base + "-compiled.lmp"]

    def pick(self, path):
        self.browser.driver.find_element(By.ID, "text-file").send_keys(path)

    def test_the_text_names_what_it_compiles_into(self):
        b = self.browser
        self.fill("sample.lmp")
        self.assertEqual(b.text("editor-source"), "The text form of sample.lmp.")
        b.choose("v221.lmp")
        # Still sample.lmp's text, and said so.
        self.assertEqual(b.text("editor-source"), "The text form of sample.lmp.")
        out, demo = self.compiled("sample.txt", self.editor())
        self.assertEqual(b.edit("edit-compile"), (out, "sample-compiled.lmp"))
        self.assertEqual(b.edit_download("sample-compiled.lmp"), demo)

    def test_edited_text_is_replaced_only_when_the_user_says_so(self):
        b = self.browser
        self.fill("v221.lmp")
        self.type_text("edited")
        # Leaving the page asks first.
        leave = ("const e = new Event('beforeunload', {cancelable: true}); window.dispatchEvent(e);"
                 "return e.defaultPrevented")
        self.assertTrue(b.js(leave))
        for answer, kept in [(False, b"edited"), (True, native(["-dump", "v221.lmp"], FIXTURES)[0])]:
            with self.subTest(replace=answer):
                b.click("fill-text")()
                alert = WebDriverWait(b.driver, 30).until(expected_conditions.alert_is_present())
                self.assertEqual(alert.text, "Replace the text you edited?")
                alert.accept() if answer else alert.dismiss()
                b.idle()
                b.wait("return !document.getElementById('fill-text').disabled")
                self.assertEqual(self.editor(), kept)
        self.assertFalse(b.js(leave))

    def test_text_files(self):
        b = self.browser
        b.choose("sample.lmp")
        path = os.path.join(self.folder, "run.txt")
        # Chosen again after it changed: read again.
        for demo in ["v221.lmp", "v200.lmp"]:
            with self.subTest(demo=demo):
                text, _ = native(["-dump", demo], FIXTURES)
                with open(path, "wb") as f:
                    f.write(text)
                self.pick(path)
                b.wait("return document.getElementById('editor').value === arguments[0]", text.decode())
                self.assertEqual(b.text("editor-source"), "From run.txt.")
        out, demo = self.compiled("run.txt", text)
        self.assertEqual(b.edit("edit-compile"), (out, "run-compiled.lmp"))
        self.assertEqual(b.edit_download("run-compiled.lmp"), demo)
        # Dropped on the editor: its text, not a demo.
        text, _ = native(["-dump", "sample.lmp"], FIXTURES)
        with open(path, "wb") as f:
            f.write(text)
        rows = len(b.rows())
        b.drag([path], "editor")
        b.wait("return document.getElementById('editor').value === arguments[0]", text.decode())
        self.assertEqual(len(b.rows()), rows)
        # Too long to edit (over 16 MiB): compiled as it is.
        big = os.path.join(self.folder, "random.txt")
        text, _ = native(["-dump", "random.lmp"], FIXTURES)
        self.assertGreater(len(text), 16 << 20)
        with open(big, "wb") as f:
            f.write(text)
        self.pick(big)
        b.wait("return document.getElementById('editor-source').textContent.startsWith('random.txt')")
        self.assertEqual(b.text("editor-source"),
                         "random.txt (27.5 MiB) is too long to edit here; Compile makes a demo of it as it is.")
        self.assertEqual(self.editor(), b"")
        out, demo = self.compiled("random.txt", text)
        self.assertEqual(b.edit("edit-compile"), (out, "random-compiled.lmp"))
        self.assertEqual(b.edit_download("random-compiled.lmp"), demo)

    def test_a_text_form_too_long_to_edit(self):
        b = self.browser
        b.choose("random.lmp")
        b.click("fill-text")()
        b.wait("return document.getElementById('status').textContent.startsWith('The text form is over')")
        self.assertEqual(b.text("status"), "The text form is over 16.0 MiB, too long to edit here: "
                                           "download it, edit it, and compile it from a file.")
        self.assertEqual(self.editor(), b"")
        b.idle()
        # The download is the whole of it.
        self.assertEqual(b.download(b.click("download-dump"), "random.txt"), native(["-dump", "random.lmp"], FIXTURES)[0])

    def test_fields_are_trimmed(self):
        b = self.browser
        b.choose("v221.lmp")
        out, status, after = native_in({"v221.lmp": fixture("v221.lmp")}, ["-cut", "1", "2", "v221.lmp"])
        self.assertEqual(b.edit("edit-cut", **{"from": " 1", "to": "2 "}), (out, "v221-cut-1-2.lmp"))
        self.assertEqual(b.edit_download("v221-cut-1-2.lmp"), after["v221.lmp"])

    def test_an_edit_stays_with_its_demo(self):
        # Another demo chosen while the edit runs: its download is offered
        # with its own demo. (v221.lmp's report is read first: choosing it
        # again starts no run.)
        b = self.browser
        b.choose("v221.lmp")
        b.report()
        b.idle()
        b.choose("sample.lmp")
        b.js("const form = document.getElementById('edit-view'); form.elements.player.value = '2';"
             "form.requestSubmit();"
             "[...document.querySelectorAll('#demos button.name')].find(b => b.textContent === 'v221.lmp').click()")
        b.wait("return document.getElementById('status').textContent === arguments[0]",
               "sample-view-2.lmp is ready to download with sample.lmp.")
        self.assertTrue(b.js("return document.getElementById('edit-result').hidden"))
        b.choose("sample.lmp")
        out, status, after = native_in({"sample.lmp": fixture("sample.lmp")}, ["-view", "2", "sample.lmp"])
        self.assertEqual(b.text("edit-output").encode(), out)
        self.assertEqual(b.download(b.click("edit-download"), "sample-view-2.lmp"), after["sample.lmp"])

    def test_one_list_run_at_a_time(self):
        # JSON Lines pressed while the list is read: the one run's lines.
        b = self.browser
        b.js("document.getElementById('clear').click();"
             "window.lists = 0; const run = tool.run.bind(tool);"
             "tool.run = (request, work, how) => { if (request.args[0] === '-json') ++window.lists;"
             "                                     return run(request, work, how); };"
             "document.getElementById('choose').addEventListener('change', "
             "  () => document.getElementById('download-jsonl').click(), {once: true})")
        try:
            names = ["sample.lmp", "v221.lmp", "cut.lmp"]
            self.assertEqual(b.download(lambda: b.drop(names), "demos.jsonl"), native(LIST + names, FIXTURES)[0])
            self.assertEqual(b.js("return window.lists"), 1)
            self.assertEqual(b.text("status"), "3 demos read.")
        finally:
            b.js("document.getElementById('clear').click()")
            b.drop(["sample.lmp", "v221.lmp", "random.lmp"])
            b.idle()


class CannotCompile(unittest.TestCase):
    """A browser that cannot compile the module: the page says so, or where
    only WebAssembly SIMD is missing runs the module built without it."""

    def test_no_module_compiles(self):
        b = Browser(site_url(), before="WebAssembly.compile = () => Promise.reject("
                                       "new WebAssembly.CompileError('no such instruction'));")
        try:
            b.wait("return !document.getElementById('alert').hidden")
            self.assertEqual(b.text("alert"), "This browser cannot run the tool: no such instruction")
            b.drop(["sample.lmp"])
            b.wait("return document.getElementById('report').textContent !== 'Reading...'")
            self.assertEqual(b.text("report"), "This browser cannot run the tool: no such instruction")
            b.wait("return document.querySelector('#demos tr').cells[5].textContent === 'not read Read again'")
            self.assertTrue(b.js("return document.getElementById('busy').hidden"))
        finally:
            b.close()

    def test_only_simd_is_missing(self):
        b = Browser(site_url(), before="const compile = WebAssembly.compile;"
                    "WebAssembly.compile = (bytes) => bytes.length === atob(TIKVOR_SCALAR_MODULE).length"
                    "  ? compile(bytes) : Promise.reject(new WebAssembly.CompileError('no SIMD'));")
        try:
            b.drop(["random.lmp"])
            self.assertEqual(b.report(), native(REPORT + ["random.lmp"], FIXTURES)[0])
            self.assertEqual(b.json_line(), native(LIST + ["random.lmp"], FIXTURES)[0])
            self.assertTrue(b.js("return tool.scalar"))
            self.assertTrue(b.js("return document.getElementById('alert').hidden"))
        finally:
            b.close()


class Pages(unittest.TestCase):
    """What the page promises besides the tool's texts."""

    def test_the_page_is_one_file_and_the_app_lies_beside_it(self):
        # index.html is the whole page (opened from a file, it asks for no
        # other: see below); beside it the app's manifest, its icons and
        # its service worker, and nothing else.
        site = os.path.dirname(os.path.abspath(ARGS.site))
        with open(os.path.join(site, "manifest.webmanifest"), encoding="utf-8") as f:
            icons = [icon["src"] for icon in json.load(f)["icons"]]
        self.assertEqual(sorted(os.listdir(site)),
                         sorted(["index.html", "manifest.webmanifest", "service-worker.js", *icons]))

    def test_not_a_demo_gets_the_refusal_and_the_page_goes_on(self):
        b = Browser(site_url())
        try:
            for name in NOT_DEMOS:
                with self.subTest(file=name):
                    b.drop([name])
                    self.assertEqual(b.report(), native(REPORT + [name], FIXTURES)[0])
                    self.assertIn(b"Error: ", b.report())
            b.drop(["sample.lmp"])
            b.wait("return document.getElementById('chosen-name').textContent === 'sample.lmp'")
            self.assertEqual(b.report(), native(REPORT + ["sample.lmp"], FIXTURES)[0])
            # No request left the page after it was loaded: the log holds the
            # page itself and the worker made from a Blob.
            requests = b.requests()
            self.assertEqual([u for u in requests if not u.startswith("blob:")], [site_url()])
            # Nor is it an app there: no manifest, no service worker.
            self.assertEqual(b.driver.execute_cdp_cmd("Page.getAppManifest", {})["url"], "")
            self.assertIsNone(b.js("return navigator.serviceWorker?.controller ?? null"))
        finally:
            b.close()

    def test_stop_ends_the_run_and_the_page_goes_on(self):
        b = Browser(site_url())
        try:
            # The run is asked for and stopped in the same task (the page's
            # listener comes first), before the worker can answer.
            b.js("document.getElementById('choose').addEventListener('change', "
                 "() => document.getElementById('stop').click(), {once: true})")
            b.drop(["v214.lmp"])
            b.wait("return document.getElementById('status').textContent === 'Stopped.'")
            self.assertEqual(b.text("report"), "Stopped.")
            self.assertEqual(b.rows()[0][5], "stopped Read again")
            b.choose("v214.lmp")
            self.assertEqual(b.report(), native(REPORT + ["v214.lmp"], FIXTURES)[0])
        finally:
            b.close()

    def test_keyboard_phone_width_and_dark_scheme(self):
        b = Browser(site_url())
        try:
            b.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                                     {"width": 390, "height": 844, "deviceScaleFactor": 2, "mobile": True})
            b.js("window.opened = 0; document.getElementById('choose').addEventListener('click', "
                 "e => { window.opened++; e.preventDefault(); })")
            drop = b.driver.find_element(By.ID, "drop")
            drop.send_keys(Keys.ENTER)
            self.assertEqual(b.js("return window.opened"), 1)
            self.assertEqual(b.js("return document.activeElement.id"), "drop")
            b.drop(["v221.lmp"])
            b.report()
            b.idle()
            # Nothing wider than the phone: the report and the list scroll in their boxes.
            self.assertEqual(b.js("return document.documentElement.clientWidth"), 390)
            self.assertLessEqual(b.js("return document.documentElement.scrollWidth"), 390)
            light = b.js("return getComputedStyle(document.body).backgroundColor")
            b.driver.execute_cdp_cmd("Emulation.setEmulatedMedia",
                                     {"features": [{"name": "prefers-color-scheme", "value": "dark"}]})
            self.assertNotEqual(b.js("return getComputedStyle(document.body).backgroundColor"), light)
        finally:
            b.close()

    def test_from_a_static_host(self):
        host = StaticHost(os.path.dirname(os.path.abspath(ARGS.site)))
        b = None
        try:
            b = Browser(host.url)
            b.drop(["v203a.lmp"])
            self.assertEqual(b.report(), native(REPORT + ["v203a.lmp"], FIXTURES)[0])
            # Nothing but the site's own files: the page, and what makes it
            # an app.
            site = set(os.listdir(os.path.dirname(os.path.abspath(ARGS.site))))
            for url in b.requests():
                if not url.startswith("blob:"):
                    self.assertTrue(url == host.url or url.startswith(host.url) and url[len(host.url):] in site, url)
        finally:
            if b is not None:
                b.close()
            host.stop()


class StaticHost:
    """A folder served on 127.0.0.1 at `url`, as a static host serves it,
    until stop(): then nothing answers there."""

    def __init__(self, folder):
        class Quiet(http.server.SimpleHTTPRequestHandler):
            def __init__(self, *args, **kwargs):
                super().__init__(*args, directory=folder, **kwargs)

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Quiet)
        threading.Thread(target=self.server.serve_forever, daemon=True).start()
        self.url = f"http://127.0.0.1:{self.server.server_address[1]}/"

    def stop(self):
        if self.server is not None:
            self.server.shutdown()
            self.server.server_close()
            self.server = None


@contextlib.contextmanager
def served_site():
    """The site served from 127.0.0.1 while the block runs: its address."""
    host = StaticHost(os.path.dirname(os.path.abspath(ARGS.site)))
    try:
        yield host.url
    finally:
        host.stop()


def screen(browser, width, height):
    """The page in a window `width` x `height` CSS pixels wide, a phone's
    (touch, no hover) under 500."""
    phone = width < 500
    browser.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                                   {"width": width, "height": height, "deviceScaleFactor": 1, "mobile": phone})
    browser.driver.execute_cdp_cmd("Emulation.setTouchEmulationEnabled", {"enabled": phone, "maxTouchPoints": 1})


def scheme(browser, name):
    browser.driver.execute_cdp_cmd("Emulation.setEmulatedMedia",
                                   {"features": [{"name": "prefers-color-scheme", "value": name}]})


LONG_NAME = ("a-very-long-demo-name-" * 11)[:236] + ".lmp"  # 240 characters, no space


def demo_folder(copies):
    """A folder of copies of the fixtures, {name: fixture}, and its paths in
    the order given."""
    folder = tempfile.mkdtemp(dir=os.path.dirname(FIXTURES))
    for name, fixture in copies.items():
        shutil.copy(os.path.join(FIXTURES, fixture), os.path.join(folder, name))
    return folder, [os.path.join(folder, name) for name in copies]


def many_demos(count=60):
    """Every fixture, and copies of the small ones up to `count` demos (60:
    two blocks of rows), the last one of LONG_NAME."""
    names = {n: n for n in DEMOS + NOT_DEMOS}
    small = [n for n in DEMOS if n not in ("random.lmp", "turns.lmp")]
    for i in range(count - len(names) - 1):
        names[f"{i:03}-{small[i % len(small)]}"] = small[i % len(small)]
    names[LONG_NAME] = "sample.lmp"
    return names


class Screens(ClearedPage):
    """The page on a phone's screen, a narrow window's and a desktop's: every
    row's facts on screen, nothing wider than the window, what a click made
    in view, names shown as they are."""

    def setUp(self):
        super().setUp()
        screen(self.browser, 1385, 900)
        self.folder = None

    def tearDown(self):
        if self.folder is not None:
            shutil.rmtree(self.folder)

    def drop_folder(self, copies):
        self.folder, paths = demo_folder(copies)
        b = self.browser
        b.drop(paths)
        b.wait("return [...document.querySelectorAll('#demos tr')].every("
               "tr => tr.cells[5].textContent !== 'reading...')")
        b.idle()

    def test_every_rows_verdict_is_painted_on_a_phone_and_in_a_narrow_window(self):
        # 700 px is a desktop window of 1400 at 200 % zoom. Each row's verdict
        # cell, scrolled to, is what the browser paints at its centre, inside
        # the window: not clipped by its block of rows, not off to the side.
        b = self.browser
        self.drop_folder(many_demos(160))
        # The last block, of 10 rows, not laid out yet (it lies far below
        # what the list's box shows), stands as tall as 10 rows, not 50.
        heights = b.js("return [...document.querySelectorAll('#demos .block')].map(block => ["
                       "  block.getBoundingClientRect().height / block.querySelectorAll('tr').length,"
                       "  block.querySelector('tr').checkVisibility({contentVisibilityAuto: true})])")
        self.assertEqual(len(heights), 4)
        self.assertEqual((heights[0][1], heights[-1][1]), (True, False))
        self.assertLess(heights[-1][0], 2 * heights[0][0])
        names = [r[0] for r in b.rows()]
        for width, height in [(390, 844), (700, 900)]:
            screen(b, width, height)
            for row, name in enumerate(names):
                try:
                    b.wait("const cell = document.querySelectorAll('#demos tr')[arguments[0]].cells[5];"
                           "cell.scrollIntoView({block: 'center', inline: 'nearest'});"
                           "const r = cell.getBoundingClientRect();"
                           "const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);"
                           "return r.width > 0 && r.left >= 0 && r.right <= document.documentElement.clientWidth"
                           "       && hit !== null && cell.contains(hit)", row)
                except AssertionError:
                    self.fail(f"{width} px: the verdict of row {row} ({name}) is not painted inside the window")
            self.assertLessEqual(b.js("return document.documentElement.scrollWidth"),
                                 b.js("return document.documentElement.clientWidth"))

    def test_a_long_name_widens_nothing_and_is_shown_whole(self):
        b = self.browser
        self.drop_folder(many_demos())
        b.choose(LONG_NAME)
        b.report()
        b.wait("return !document.getElementById('picture').hidden")
        b.idle()
        _, offered = b.edit("edit-view", player="2")
        self.assertEqual(offered, LONG_NAME.replace(".lmp", "-view-2.lmp"))
        for width, height in [(1385, 900), (700, 900), (390, 844)]:
            with self.subTest(width=width):
                screen(b, width, height)
                self.assertLessEqual(b.js("return document.documentElement.scrollWidth"),
                                     b.js("return document.documentElement.clientWidth"))
                # The whole name in the list: wrapped, not cut off.
                self.assertTrue(b.js("const name = [...document.querySelectorAll('#demos button.name')].at(-1);"
                                     "return name.scrollWidth <= name.clientWidth && "
                                     "name.getBoundingClientRect().right <= document.documentElement.clientWidth"))
        self.assertEqual(b.text("chosen-name"), LONG_NAME.replace(".lmp", "-view-2.lmp"))

    def test_a_click_anywhere_on_a_row_chooses_it_and_brings_its_view_into_view(self):
        b = self.browser
        self.drop_folder(many_demos())
        rows = b.rows()
        for row in (40, 3):
            with self.subTest(row=row):
                players = b.driver.find_elements(By.CSS_SELECTOR, "#demos tr")[row].find_elements(By.TAG_NAME, "td")[3]
                b.js("arguments[0].scrollIntoView({block: 'center'})", players)
                players.click()
                b.wait("return document.getElementById('chosen-name').textContent === arguments[0]", rows[row][0])
                # The focus on the view's heading, the heading in the window.
                self.assertEqual(b.js("return document.activeElement.id"), "chosen-name")
                self.assertTrue(b.js("const r = document.getElementById('chosen-name').getBoundingClientRect();"
                                     "return r.top >= 0 && r.bottom <= window.innerHeight"))
                # The chosen row is marked for assistive technology too.
                self.assertEqual(b.js("return [...document.querySelectorAll('#demos [aria-current=true]')]"
                                      ".map(e => e.textContent)"), [rows[row][0]])
                b.report()
                b.idle()
        # An edit's new demo is chosen, its download focused, where it can be seen.
        _, offered = b.edit("edit-unpause")
        self.assertIsNotNone(offered)
        self.assertEqual(b.js("return document.activeElement.id"), "made-download")
        self.assertTrue(b.js("const r = document.getElementById('made-download').getBoundingClientRect();"
                             "return r.top >= 0 && r.bottom <= window.innerHeight"))

    def test_names_are_shown_as_they_are(self):
        # A name with a right-to-left override shows the character written
        # out, in the list and in the JSON view, whose text is still the
        # tool's JSON object; a second file of one name is told apart by its
        # place among them.
        b = self.browser
        rtl = "rtl-\u202egnp.lmp"
        self.drop_folder({rtl: "v221.lmp", "sample.lmp": "sample.lmp"})
        self.folder_two, paths = demo_folder({"sample.lmp": "v221.lmp"})
        try:
            b.drop(paths)
            b.wait("return document.querySelectorAll('#demos tr').length === 3")
            b.idle()
        finally:
            shutil.rmtree(self.folder_two)
        shown = "rtl-\\u202egnp.lmp"
        self.assertEqual([r[0] for r in b.rows()], [shown, "sample.lmp", "sample.lmp (2nd of that name)"])
        b.choose(shown)
        self.assertEqual(b.text("chosen-name"), shown)
        expected, _ = native(LIST + [rtl], self.folder)
        self.assertEqual(b.json_line(), expected)
        self.assertEqual(json.loads(b.text("json")), json.loads(expected))
        self.assertNotIn("\u202e", b.text("json") + b.text("status"))
        self.assertEqual(b.js("return [...document.querySelectorAll('#edit-append option')].map(o => o.textContent)"),
                         [shown, "sample.lmp", "sample.lmp (2nd of that name)"])
        b.js("document.querySelectorAll('#demos tr')[2].cells[1].click()")
        b.wait("return document.getElementById('chosen-name').textContent === 'sample.lmp (2nd of that name)'")

    def test_what_the_page_says(self):
        b = self.browser
        # A phone is told to tap, not to press Enter.
        screen(b, 390, 844)
        self.assertEqual(b.js("return document.getElementById('drop').innerText.split('\\n')[0]"),
                         "Tap here to choose demos")
        screen(b, 1385, 900)
        self.assertEqual(b.js("return document.getElementById('drop').innerText.split('\\n')[0]"),
                         "Drop demos here, or press Enter to choose them")
        # Clear while a run goes on: the emptied page says nothing, and the
        # focus goes to the drop zone.
        b.js("document.getElementById('choose').addEventListener('change', "
             "() => document.getElementById('clear').click(), {once: true})")
        b.drop(["turns.lmp"])
        b.idle()
        self.assertEqual(b.text("status"), "")
        self.assertEqual(b.js("return document.activeElement.id"), "drop")
        # Stop while the text form is made, for a download or for the
        # editor, and while the picture is drawn: "Stopped.", and the focus
        # on it (the Stop button is gone).
        b.drop(["sample.lmp", "random.lmp"])
        b.idle()
        b.choose("random.lmp")
        b.report()
        b.wait("return !document.getElementById('picture').hidden")
        b.idle()
        for start in ("download-dump", "fill-text", "picture"):
            with self.subTest(start=start):
                b.js("document.getElementById('status').textContent = ''")
                if start == "picture":
                    # The picture's run is stopped as soon as it is asked for.
                    b.js("const run = tool.run.bind(tool);"
                         "tool.run = (request, ...rest) => {"
                         "  const asked = run(request, ...rest);"
                         "  if (request.args[0] === '-svg') { tool.run = run; document.getElementById('stop').click(); }"
                         "  return asked; }")
                    b.js("[...document.querySelectorAll('#demos tr')].find("
                         "tr => tr.cells[0].textContent === 'sample.lmp').cells[4].click()")
                else:
                    b.js("document.getElementById(arguments[0]).addEventListener('click', "
                         "() => document.getElementById('stop').click(), {once: true});"
                         "document.getElementById(arguments[0]).click()", start)
                b.wait("return document.getElementById('status').textContent === 'Stopped.'")
                self.assertEqual(b.js("return document.activeElement.id"), "status")
                b.idle()

    def test_controls_borders_stand_out_and_their_names_hold_their_labels(self):
        # What axe-core does not check. WCAG 1.4.11: a control's border 3:1
        # against the page at least.
        b = self.browser
        self.folder, paths = demo_folder(many_demos())
        use_every_part(b, paths)
        for name in ("light", "dark"):
            with self.subTest(scheme=name):
                scheme(b, name)
                page = b.js("return getComputedStyle(document.body).backgroundColor")
                borders = b.js("return [...document.querySelectorAll("
                               "'main button, main select, main input[type=text], main input[type=search],"
                               " main textarea, #drop')]"
                               ".filter(e => e.offsetParent !== null && !e.matches('button.name'))"
                               ".map(e => [e.id || e.name || e.textContent, getComputedStyle(e).borderTopColor])")
                self.assertGreater(len(borders), 10)
                for what, colour in borders:
                    self.assertGreaterEqual(contrast(colour, page), 3, what)
        scheme(b, "light")
        # WCAG 2.5.3: what a control is called holds the words it is shown with.
        for form in b.driver.find_elements(By.CSS_SELECTOR, ".edits form"):
            label = form.find_element(By.CSS_SELECTOR, ".what").text
            controls = form.find_elements(By.CSS_SELECTOR, "select, input[type=text], textarea")
            for i, control in enumerate(controls):
                with self.subTest(label=label, control=i):
                    shown = "to" if control.get_attribute("name") == "to" else label
                    self.assertIn(shown.lower(), control.accessible_name.lower())


# axe-core, the accessibility checker, from the npm registry: this version,
# checked against the registry's integrity hash, kept in the build tree.
AXE_VERSION = "4.14.1"
AXE_INTEGRITY = "sha512-FHfa+lmNjQZfJz1q8wKqIDwC6DExcHt/pkjNQb09a3NPjCKg2rhu5qb2S4r76ASyFNNtuFooJpZe37OgudVGtQ=="
AXE_TARBALL = f"https://registry.npmjs.org/axe-core/-/axe-core-{AXE_VERSION}.tgz"
AXE_TAGS = ["wcag2a", "wcag2aa", "wcag21a", "wcag21aa"]


def axe_script():
    """axe.min.js of AXE_VERSION, and None; or None and why it cannot be had."""
    kept = os.path.join(ARGS.cache, f"axe-core-{AXE_VERSION}.tgz")

    def checked(tarball):
        digest = "sha512-" + base64.b64encode(hashlib.sha512(tarball).digest()).decode()
        return tarball if digest == AXE_INTEGRITY else None

    tarball = None
    if os.path.exists(kept):
        with open(kept, "rb") as f:
            tarball = checked(f.read())
    if tarball is None:
        try:
            with urllib.request.urlopen(AXE_TARBALL, timeout=60) as answer:
                fetched = answer.read()
        except OSError as error:
            return None, f"axe-core {AXE_VERSION} cannot be fetched from {AXE_TARBALL}: {error}"
        tarball = checked(fetched)
        if tarball is None:
            return None, f"{AXE_TARBALL} does not match its integrity hash {AXE_INTEGRITY}"
        with open(kept + ".part", "wb") as f:
            f.write(tarball)
        os.replace(kept + ".part", kept)
    with tarfile.open(fileobj=io.BytesIO(tarball)) as archive:
        return archive.extractfile("package/axe.min.js").read().decode(), None


def contrast(a, b):
    """The contrast ratio of two computed colours, "rgb(r, g, b)"."""
    def luminance(colour):
        channels = [int(c) / 255 for c in re.findall(r"[0-9]+", colour)[:3]]
        r, g, b = (c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4 for c in channels)
        return 0.2126 * r + 0.7152 * g + 0.0722 * b
    high, low = sorted([luminance(a), luminance(b)], reverse=True)
    return (high + 0.05) / (low + 0.05)


def use_every_part(browser, paths):
    """The page with every part of it shown: the demos at `paths` listed,
    sample.lmp chosen, its report, JSON and picture with a range chosen on
    it, a time in a gametic field, its text form in the editor, an edit's
    download offered."""
    b = browser
    b.drop(paths)
    b.wait("return [...document.querySelectorAll('#demos tr')].every("
           "tr => tr.cells[5].textContent !== 'reading...')")
    b.idle()
    b.choose("sample.lmp")
    b.report()
    b.wait("return !document.getElementById('picture').hidden && pickable() > 0")
    b.idle()
    b.driver.find_element(By.ID, "picture-box").send_keys(Keys.HOME, Keys.ENTER, Keys.PAGE_UP, Keys.ENTER,
                                                          Keys.ARROW_RIGHT)
    field = b.driver.find_element(By.CSS_SELECTOR, "#edit-cut input[name=to]")
    field.clear()
    field.send_keys("0:01.50")
    b.click("fill-text")()
    b.wait("return document.querySelector('#edit-compile textarea').value !== ''")
    b.edit("edit-view", player="2")


class Accessibility(unittest.TestCase):
    """WCAG 2.1 AA: axe-core finds no serious or critical fault, in light and
    dark, on a desktop and a phone, with every part of the page shown.
    (Screens checks what it does not: the controls' borders, and their names
    holding their visible labels.)"""

    @classmethod
    def setUpClass(cls):
        cls.browser = Browser(site_url())
        cls.folder, paths = demo_folder(many_demos())
        use_every_part(cls.browser, paths)

    @classmethod
    def tearDownClass(cls):
        cls.browser.close()
        shutil.rmtree(cls.folder)

    def test_axe_finds_no_serious_fault(self):
        script, why = axe_script()
        if script is None:
            if os.environ.get("TIKVOR_WEB_REQUIRED") == "1":
                self.fail(why)
            self.skipTest(why)
        b = self.browser
        b.js(script)
        b.driver.set_script_timeout(120)
        self.check_axe("one demo")
        # Two demos compared: sample.lmp with the first demo of the list.
        b.choose("sample.lmp")
        b.report()
        b.js("document.getElementById('compare-with').selectedIndex = 0;"
             "document.getElementById('compare-form').requestSubmit()")
        b.wait("return !document.getElementById('diff-picture').hidden")
        b.idle()
        self.check_axe("comparison")

    def check_axe(self, view):
        b = self.browser
        for name in ("light", "dark"):
            for width, height in [(1385, 900), (390, 844)]:
                with self.subTest(view=view, scheme=name, width=width):
                    scheme(b, name)
                    screen(b, width, height)
                    faults = b.driver.execute_async_script(
                        "const done = arguments[arguments.length - 1];"
                        "axe.run(document, {runOnly: {type: 'tag', values: arguments[0]}, resultTypes: ['violations']})"
                        ".then(r => done(r.violations.filter(v => v.impact === 'serious' || v.impact === 'critical')"
                        "  .map(v => `${v.id}: ${v.help}: ${v.nodes.map(n => n.target.join(' ')).join(', ')}`)),"
                        "      e => done([String(e)]))", AXE_TAGS)
                    self.assertEqual(faults, [])


class Chains(ClearedPage):
    """Edits that chain: an edit's new demo joins the list, marked as made
    in the page, and is chosen at once; the next edit applies to it. Each
    step is the native edit of the step before, under its own name; removing
    one lets it go; "Save all" writes them all."""

    STEPS = [  # form, its values, the edit's options, the new demo's name
        ("edit-cut", {"from": "100", "to": "200"}, ["-cut", "100", "200"], "sample-cut-100-200.lmp"),
        ("edit-unpause", {}, ["-unpause"], "sample-cut-100-200-unpause.lmp"),
        ("edit-view", {"player": "2"}, ["-view", "2"], "sample-cut-100-200-unpause-view-2.lmp"),
    ]

    def tearDown(self):
        self.browser.driver.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})

    def chain(self, steps, b=None):
        """sample.lmp dropped alone, and the edits `steps` made one after
        the other on the demo each makes: {name: bytes} of every demo, in
        order, as the native tool makes them (each step's file under the
        name the page gives it, edited in place); each step's output and
        download are the native ones. `b`: the browser, if not the class's."""
        b = b or self.browser
        b.drop(["sample.lmp"])
        b.report()
        b.idle()
        files = {"sample.lmp": fixture("sample.lmp")}
        for form, values, options, name in steps:
            with self.subTest(step=name):
                last = list(files)[-1]
                out, status, after = native_in({last: files[last]}, options + [last])
                self.assertEqual(status, 0, out)
                self.assertEqual(b.edit(form, **values), (out, name))
                self.assertEqual(b.text("chosen-name"), name)
                files[name] = after[last]
                self.assertEqual(b.edit_download(name), files[name])
        return files

    def made_rows(self):
        return self.browser.js("return [...document.querySelectorAll('#demos tr')].map("
                               "tr => tr.querySelector('.made')?.textContent ?? null)")

    def test_three_edits_in_a_row(self):
        b = self.browser
        files = self.chain(self.STEPS)
        names = list(files)
        # The last download is the native tool's three edits of one file, in
        # the same order.
        folder = tempfile.mkdtemp(dir=os.path.dirname(FIXTURES))
        try:
            shutil.copy(os.path.join(FIXTURES, "sample.lmp"), folder)
            for _, _, options, _ in self.STEPS:
                out, status = native(options + ["sample.lmp"], folder)
                self.assertEqual(status, 0, out)
            with open(os.path.join(folder, "sample.lmp"), "rb") as f:
                self.assertEqual(f.read(), files[names[-1]])
        finally:
            shutil.rmtree(folder)
        self.assertEqual(fixture("sample.lmp"), files["sample.lmp"])  # the dropped file as it was
        # A row each, the made ones marked; each step's row chosen again
        # (going back a step is choosing the row before) with its report,
        # JSON line and picture, the native ones of that step's file.
        self.assertEqual([r[0] for r in b.rows()], names)
        self.assertEqual(self.made_rows(), [None] + [" made in this page Remove"] * 3)
        lines, _, _ = native_in(files, LIST + names)
        self.assertEqual(b.download(b.click("download-jsonl"), "demos.jsonl"), lines)
        for name in reversed(names):
            with self.subTest(row=name):
                b.choose(name)
                self.assertEqual(b.report(), native_in({name: files[name]}, REPORT + [name])[0])
                self.assertEqual(b.json_line(), native_in({name: files[name]}, LIST + [name])[0])
                svg = name.replace(".lmp", ".svg")
                b.wait("return !document.getElementById('picture').hidden && "
                       "document.getElementById('picture-download').download === arguments[0]", svg)
                _, _, drawn = native_in({name: files[name]}, ["-svg", svg, name])
                self.assertEqual(b.download(b.click("picture-download"), svg), drawn[svg])
                made = name != "sample.lmp"
                self.assertEqual(not b.js("return document.getElementById('made').hidden"), made)
                if made:
                    self.assertEqual(b.download(b.click("made-download"), name), files[name])
                b.idle()
        # An edit of a step before: a demo of its own after the others.
        b.choose("sample-cut-100-200.lmp")
        b.idle()
        out, status, after = native_in({names[1]: files[names[1]]}, ["-copy", "0", "99", "sample-cut-100-200-copy-0-99.lmp", names[1]])
        self.assertEqual(b.edit("edit-copy", **{"from": "0", "to": "99"}), (out, "sample-cut-100-200-copy-0-99.lmp"))
        self.assertEqual(b.edit_download("sample-cut-100-200-copy-0-99.lmp"), after["sample-cut-100-200-copy-0-99.lmp"])
        self.assertEqual([r[0] for r in b.rows()], names + ["sample-cut-100-200-copy-0-99.lmp"])

    def test_removing_made_demos(self):
        # A made demo removed where it is chosen: the demo it was made from
        # is chosen, or where that is gone the row before; removed from its
        # row: what is chosen stays, and the rows after it choose their own
        # demos. What was removed is let go: its download, and the tool's
        # file of it.
        b = self.browser
        files = self.chain(self.STEPS)
        names = list(files)
        b.drop(["v221.lmp"])
        b.wait("return document.getElementById('chosen-name').textContent === 'v221.lmp'")
        b.idle()
        b.choose(names[3])
        b.report()
        b.idle()
        gone = b.js("return document.getElementById('made-download').href")
        b.js("document.getElementById('remove').click()")
        b.wait("return document.getElementById('chosen-name').textContent === arguments[0]", names[2])
        self.assertEqual(b.report(), native_in({names[2]: files[names[2]]}, REPORT + [names[2]])[0])
        b.idle()
        self.assertEqual([r[0] for r in b.rows()], names[:3] + ["v221.lmp"])
        self.assertEqual(b.text("shown-count"), "4 of 4 demos")
        self.assertEqual(b.text("status"), f"{names[3]} removed.")
        self.assertTrue(b.js("return fetch(arguments[0]).then(() => false, () => true)", gone))
        # The tool has no such file any more: it says so as for a name not there.
        missing, _ = native(REPORT + [names[3]], tempfile.gettempdir())
        self.assertIn(b"Error: cannot open file", missing)
        self.assertEqual(b.js("return tool.run({args: arguments[0], cwd: '/demos/1'}, {bytes: 0})"
                              ".then(r => new TextDecoder().decode(r.output))", REPORT + [names[3]]).encode(),
                         missing)
        # From its row, on a phone's screen: the Remove there is painted and
        # takes the click. What is chosen stays, and the demo chosen to be
        # appended; the focus on the next row.
        append = "return document.querySelector('#edit-append select').selectedOptions[0].textContent"
        b.js("const s = document.querySelector('#edit-append select');"
             "s.value = [...s.options].find(o => o.textContent === 'v221.lmp').value")
        screen(b, 390, 844)
        remove = b.driver.find_elements(By.CSS_SELECTOR, "#demos tr")[1].find_element(By.CSS_SELECTOR, "button.remove")
        b.js("arguments[0].scrollIntoView({block: 'center'})", remove)
        remove.click()
        b.wait("return document.querySelectorAll('#demos tr').length === 3")
        self.assertEqual(b.text("chosen-name"), names[2])
        self.assertEqual([r[0] for r in b.rows()], ["sample.lmp", names[2], "v221.lmp"])
        self.assertEqual(b.text("shown-count"), "3 of 3 demos")
        self.assertEqual(b.js("return document.activeElement.textContent"), names[2])
        self.assertEqual(b.js(append), "v221.lmp")
        # Each row still chooses its own demo.
        for name in ("v221.lmp", names[2]):
            b.js("[...document.querySelectorAll('#demos tr')].find(tr => tr.cells[0].firstChild.textContent"
                 "  === arguments[0]).cells[4].click()", name)
            b.wait("return document.getElementById('chosen-name').textContent === arguments[0]", name)
        b.report()
        b.idle()
        # The last made one from its view: the one it was made from is gone,
        # the row before is chosen; Save all has nothing left to save.
        self.assertFalse(b.js("return document.getElementById('save-all').hidden"))
        b.js("document.getElementById('remove').click()")
        b.wait("return document.getElementById('chosen-name').textContent === 'sample.lmp'")
        self.assertEqual(self.made_rows(), [None, None])
        self.assertTrue(b.js("return document.getElementById('save-all').hidden"))
        self.assertEqual(b.report(), native(REPORT + ["sample.lmp"], FIXTURES)[0])
        b.idle()

    def test_save_all_as_downloads_where_the_browser_has_no_folder_picker(self):
        b = self.browser
        b.js("window.picker = window.showDirectoryPicker; delete window.showDirectoryPicker")
        try:
            files = self.chain(self.STEPS[:2])
            del files["sample.lmp"]
            self.assertEqual(b.downloads_of(b.click("save-all"), list(files)), files)
            self.assertEqual(b.text("status"), "2 demos made in this page downloaded.")
        finally:
            b.js("window.showDirectoryPicker = window.picker")

    def test_save_all_into_a_folder(self):
        # The folder picked stands in for the user's choice: one in the
        # page's own file system, which a page from a host has (the same
        # handles a picked folder gives). It holds a file of the first
        # demo's name already: that file stays, and the demo takes the name
        # a download would.
        with served_site() as url:
            b = Browser(url)
            try:
                self.assertTrue(b.js("return typeof window.showDirectoryPicker === 'function'"))
                b.js("window.showDirectoryPicker = async () => {"
                     "  const root = await navigator.storage.getDirectory();"
                     "  const folder = await root.getDirectoryHandle('saved', {create: true});"
                     "  const there = await folder.getFileHandle('sample-cut-100-200.lmp', {create: true});"
                     "  const writing = await there.createWritable();"
                     "  await writing.write('kept'); await writing.close();"
                     "  return folder; }")
                files = self.chain(self.STEPS, b)
                b.click("save-all")()
                b.wait("return document.getElementById('status').textContent === '3 demos saved in saved.'")
                saved = b.driver.execute_async_script(
                    "const done = arguments[arguments.length - 1];"
                    "(async () => {"
                    "  const folder = await (await navigator.storage.getDirectory()).getDirectoryHandle('saved');"
                    "  const files = {};"
                    "  for await (const [name, handle] of folder.entries()) {"
                    "    const bytes = new Uint8Array(await (await handle.getFile()).arrayBuffer());"
                    "    files[name] = btoa(String.fromCharCode(...bytes));"
                    "  }"
                    "  return files; })().then(done, (e) => done(String(e)))")
                names = list(files)
                expected = {"sample-cut-100-200.lmp": b"kept", "sample-cut-100-200 (1).lmp": files[names[1]],
                            names[2]: files[names[2]], names[3]: files[names[3]]}
                self.assertEqual({name: base64.b64decode(data) for name, data in saved.items()}, expected)
                # A write that fails (the disk full): said, and no file is left of it.
                b.js("window.showDirectoryPicker = async () => {"
                     "  const folder = await (await navigator.storage.getDirectory())"
                     "    .getDirectoryHandle('full', {create: true});"
                     "  return new Proxy(folder, {get: (target, key) => key !== 'getFileHandle'"
                     "    ? (typeof target[key] === 'function' ? target[key].bind(target) : target[key])"
                     "    : async (name, how) => { const made = await target.getFileHandle(name, how);"
                     "        return how ? {createWritable: () => Promise.reject("
                     "          new DOMException('The disk is full.', 'QuotaExceededError'))} : made; }}); }")
                b.click("save-all")()
                b.wait("return document.getElementById('status').textContent.includes(' could not be saved ')")
                self.assertEqual(b.text("status"), "sample-cut-100-200.lmp could not be saved in full: The disk is full.")
                self.assertEqual(b.driver.execute_async_script(
                    "const done = arguments[arguments.length - 1];"
                    "(async () => { const names = [];"
                    "  const folder = await (await navigator.storage.getDirectory()).getDirectoryHandle('full');"
                    "  for await (const name of folder.keys()) names.push(name);"
                    "  return names; })().then(done, (e) => done(String(e)))"), [])
            finally:
                b.close()


# The demos of ListOrder, in the order dropped: {name: fixture, or (gametics
# to keep of sample.lmp, copied by the native tool)}; the first ones dropped
# before a sort, the rest after it.
ORDER_FIRST = {"sample.lmp": "sample.lmp", "v221.lmp": "v221.lmp", "part10.lmp": 350, "cut.lmp": "cut.lmp",
               "v111.lmp": "v111.lmp", "picture.png": "picture.png", "Part9.lmp": 10, "v200.lmp": "v200.lmp",
               "random.lmp": "random.lmp"}
ORDER_THEN = {"names109.lmp": "names109.lmp", "empty.lmp": "empty.lmp", "v203a.lmp": "v203a.lmp",
              "mapnames.lmp": "mapnames.lmp", "v210.lmp": "v210.lmp", "v203b.lmp": "v203b.lmp",
              "text109.lmp": "text109.lmp", "v213.lmp": "v213.lmp"}
# By name: digits as numbers, capitals among the small letters.
BY_NAME = ["cut.lmp", "empty.lmp", "mapnames.lmp", "names109.lmp", "Part9.lmp", "part10.lmp", "picture.png",
           "random.lmp", "sample.lmp", "text109.lmp", "v111.lmp", "v200.lmp", "v203a.lmp", "v203b.lmp", "v210.lmp",
           "v213.lmp", "v221.lmp"]
# Each column's fact in a demo's JSON object, None where it has none.
ORDER_FACTS = {
    "version": lambda f: f.get("version_byte"),
    "engine": lambda f: (f.get("footer") or {}).get("recorded_with") or None,
    "players": lambda f: None if f.get("players") is None else (len(f["players"]), " ".join(f["players"])),
    "length": lambda f: f.get("gametics"),
    "verdict": lambda f: 0 if "error" in f else 1 if f["damage"] else 2,
}


class ListOrder(ClearedPage):
    """The list sorted by each column's heading, both ways, and filtered as
    one types, held against each demo's JSON object from the native tool;
    the demos themselves stay in the order dropped."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.folder = tempfile.mkdtemp(dir=os.path.dirname(FIXTURES))
        for name, source in {**ORDER_FIRST, **ORDER_THEN}.items():
            if isinstance(source, int):
                _, status = native(["-copy", "0", str(source - 1), os.path.join(cls.folder, name), "sample.lmp"],
                                   FIXTURES)
                assert status == 0
            else:
                shutil.copy(os.path.join(FIXTURES, source), os.path.join(cls.folder, name))
        cls.names = list(ORDER_FIRST) + list(ORDER_THEN)
        lines, _ = native(LIST + cls.names, cls.folder)
        cls.facts = {name: json.loads(line) for name, line in zip(cls.names, lines.decode().splitlines())}

    @classmethod
    def tearDownClass(cls):
        super().tearDownClass()
        shutil.rmtree(cls.folder)

    def setUp(self):
        super().setUp()
        screen(self.browser, 1385, 900)
        b = self.browser
        if b.js("return document.querySelector('th[aria-sort]') !== null"):
            # Back to the order dropped: a click on the sorted heading until
            # none is.
            b.wait("const th = document.querySelector('th[aria-sort]');"
                   "if (th !== null) th.querySelector('button').click(); return th === null")

    def drop(self, names):
        b = self.browser
        count = len(b.rows()) + len(names)
        b.drop([os.path.join(self.folder, n) for n in names])
        b.wait("return document.querySelectorAll('#demos tr').length === arguments[0] && "
               "[...document.querySelectorAll('#demos tr')].every(tr => tr.cells[5].textContent !== 'reading...')",
               count)
        b.idle()
        b.wait("return arrangeFrame === null")

    def sort(self, column):
        self.browser.js("document.querySelector(`button.sort[data-order=${arguments[0]}]`).click()", column)

    def sorted_as(self):
        """The heading sorted and which way, the rows' names."""
        return (self.browser.js("const th = document.querySelector('th[aria-sort]');"
                                "return th && [th.textContent, th.getAttribute('aria-sort')]"),
                [r[0] for r in self.browser.rows()])

    def expected(self, column, reverse):
        """The names in `column`'s order: the demos without its fact last,
        rows alike in the order dropped."""
        key = ORDER_FACTS[column]
        known = [n for n in self.names if key(self.facts[n]) is not None]
        return (sorted(known, key=lambda n: key(self.facts[n]), reverse=reverse)
                + [n for n in self.names if key(self.facts[n]) is None])

    def type_filter(self, words):
        field = self.browser.driver.find_element(By.ID, "filter")
        field.send_keys(Keys.CONTROL, "a")
        field.send_keys(Keys.BACKSPACE)
        if words:
            field.send_keys(words)

    def test_each_heading_sorts_both_ways_then_back(self):
        b = self.browser
        headings = {"name": "Demo", "version": "Version", "engine": "Engine", "players": "Players",
                    "length": "Length", "verdict": "Scan"}
        self.drop(list(ORDER_FIRST))
        # Sorted by length, then more demos dropped: they take their places
        # once read.
        self.sort("length")
        self.drop(list(ORDER_THEN))
        self.assertEqual(self.sorted_as(), (["Length", "ascending"], self.expected("length", False)))
        self.sort("length")
        self.sort("length")
        # The rows keep their facts, and the chosen one its mark.
        b.choose("v210.lmp")
        rows = {r[0]: r for r in b.rows()}
        for column, heading in headings.items():
            with self.subTest(column=column):
                self.sort(column)
                expected = BY_NAME if column == "name" else self.expected(column, False)
                self.assertEqual(self.sorted_as(), ([heading, "ascending"], expected))
                self.sort(column)
                expected = BY_NAME[::-1] if column == "name" else self.expected(column, True)
                self.assertEqual(self.sorted_as(), ([heading, "descending"], expected))
                self.assertEqual({r[0]: r for r in b.rows()}, rows)
                self.assertEqual(b.js("return [...document.querySelectorAll('#demos [aria-current=true]')]"
                                      ".map(e => e.textContent)"), ["v210.lmp"])
                # A third click: the order dropped.
                self.sort(column)
                self.assertEqual(self.sorted_as(), (None, self.names))
        self.assertEqual(b.js("return document.querySelectorAll('th[aria-sort]').length"), 0)
        # Refused and damaged first; sorted, the JSON Lines are still in the
        # order dropped.
        self.sort("verdict")
        self.assertEqual(self.sorted_as()[1][:3], ["picture.png", "empty.lmp", "cut.lmp"])
        expected, _ = native(LIST + self.names, self.folder)
        self.assertEqual(b.download(b.click("download-jsonl"), "demos.jsonl"), expected)
        # On a phone the headings are a line of buttons, there to click.
        screen(b, 390, 844)
        button = b.driver.find_element(By.CSS_SELECTOR, "button.sort[data-order=players]")
        b.js("arguments[0].scrollIntoView({block: 'center'})", button)
        button.click()
        self.assertEqual(self.sorted_as(), (["Players", "ascending"], self.expected("players", False)))

    def test_the_filter_shows_the_rows_that_hold_every_word(self):
        b = self.browser
        self.drop(self.names)
        self.assertEqual(b.text("shown-count"), "17 of 17 demos")
        cases = [
            ("indigo", ["sample.lmp", "part10.lmp", "cut.lmp", "Part9.lmp", "random.lmp"]),  # a colour
            ("RED", ["random.lmp"]),
            ("part", ["part10.lmp", "Part9.lmp"]),  # a name
            ("engine 1.2", ["v200.lmp", "names109.lmp", "text109.lmp", "v213.lmp"]),  # an engine
            ("1.11", ["v111.lmp"]),  # a version
            ("  green   2.1 ", ["v210.lmp", "v213.lmp"]),
            ("nothing-of-that", []),
            ("", self.names),
        ]
        for words, names in cases:
            with self.subTest(words=words):
                self.type_filter(words)
                self.assertEqual([r[0] for r in b.rows()], names)
                self.assertEqual(b.text("shown-count"), f"{len(names)} of 17 demos")
                # Each shown row is what its JSON object says.
                for row in b.rows():
                    facts = self.facts[row[0]]
                    self.assertEqual(row[1], facts.get("version") or "")
                    self.assertEqual(row[3], " ".join(facts.get("players") or []))
        # Filtered and sorted at once; the chosen row filtered out and back.
        b.choose("sample.lmp")
        self.type_filter("indigo")
        self.sort("length")
        self.assertEqual(self.sorted_as()[1], ["cut.lmp", "Part9.lmp", "part10.lmp", "sample.lmp", "random.lmp"])
        self.type_filter("green brown")
        self.assertNotIn("sample.lmp", [r[0] for r in b.rows()])
        b.choose("v221.lmp")
        self.type_filter("")
        self.assertEqual(b.js("return [...document.querySelectorAll('#demos tr.chosen [aria-current=true]')]"
                              ".map(e => e.textContent)"), ["v221.lmp"])
        self.assertEqual(b.text("shown-count"), "17 of 17 demos")
        self.type_filter("red")
        self.assertEqual(b.text("shown-count"), "1 of 17 demos")
        # Escape empties the field, and the filter with it.
        b.driver.find_element(By.ID, "filter").send_keys(Keys.ESCAPE)
        self.assertEqual(b.text("shown-count"), "17 of 17 demos")
        self.type_filter("red")
        # Cleared, the list forgets its filter, not its order.
        b.js("document.getElementById('clear').click()")
        self.drop(["v221.lmp"])
        self.assertEqual((b.js("return document.getElementById('filter').value"), b.text("shown-count")),
                         ("", "1 of 1 demo"))
        self.assertEqual(self.sorted_as(), (["Length", "ascending"], ["v221.lmp"]))

    def test_sorted_and_filtered_rows_lie_in_blocks(self):
        # 130 rows: the blocks are made again from the first, each of 50 rows
        # but the last, each as tall as its rows until laid out.
        b = self.browser
        small = [n for n in ORDER_FIRST if n not in ("random.lmp",)]
        names = [f"{i:03}-{small[i % len(small)]}" for i in range(130)]
        for name in names:
            shutil.copy(os.path.join(self.folder, name[4:]), os.path.join(self.folder, name))
        try:
            self.drop(names)
            blocks = ("return [...document.querySelectorAll('#demos .block')].map(block => "
                      "[block.querySelectorAll('tr').length, block.style.getPropertyValue('--rows')])")
            self.sort("name")
            self.sort("name")
            self.assertEqual([r[0] for r in b.rows()], names[::-1])
            self.assertEqual(b.js(blocks), [[50, "50"], [50, "50"], [30, "30"]])
            self.type_filter("indigo")
            shown = [n for n in names[::-1] if "Indigo" in (self.facts[n[4:]].get("players") or [])]
            self.assertEqual([r[0] for r in b.rows()], shown)
            self.assertEqual(b.js(blocks), [[min(50, len(shown) - at), str(min(50, len(shown) - at))]
                                            for at in range(0, len(shown), 50)])
            self.assertEqual(b.text("shown-count"), f"{len(shown)} of 130 demos")
        finally:
            for name in names:
                os.remove(os.path.join(self.folder, name))


class App(unittest.TestCase):
    """The site served from a static host on 127.0.0.1: an app Chromium can
    install, that opens the files it is launched with as if they were
    dropped, keeps its page for visits once the host is gone, and takes a
    new build's page on the next visit. Each test serves a copy of the site
    of its own, to a Chromium with a HOME of its own (an installed app puts
    its desktop entry and file types there) on --remote-debugging-pipe,
    where the DevTools protocol's PWA domain answers."""

    def setUp(self):
        self.scratch = tempfile.mkdtemp(dir=os.path.dirname(FIXTURES))
        self.site = os.path.join(self.scratch, "site")
        shutil.copytree(os.path.dirname(os.path.abspath(ARGS.site)), self.site)
        self.host = StaticHost(self.site)
        self.browser = Browser(self.host.url, args=["--remote-debugging-pipe"], home=os.path.join(self.scratch, "home"))
        self.worked()

    def tearDown(self):
        self.browser.close()
        self.host.stop()
        shutil.rmtree(self.scratch)

    def worked(self):
        """The page, loaded again, under its service worker, activated."""
        self.browser.wait("return typeof tool === 'object' && "
                          "navigator.serviceWorker.controller?.state === 'activated'")

    def reload(self):
        self.browser.driver.refresh()
        self.worked()

    def kept(self):
        """The names of the pages kept (the service worker's caches)."""
        return self.browser.js("return caches.keys()")

    def kept_as(self):
        """The name the page of the site as it is now is kept under."""
        with open(os.path.join(self.site, "index.html"), "rb") as f:
            return f"tikvor {self.host.url} {hashlib.sha256(f.read()).hexdigest()}"

    def test_installable_with_its_icons(self):
        b = self.browser
        self.assertEqual(b.driver.execute_cdp_cmd("Page.getInstallabilityErrors", {}), {"installabilityErrors": []})
        # Each icon of the size the manifest says (a PNG's width and height
        # stand at bytes 16 to 24).
        manifest = b.driver.execute_cdp_cmd("Page.getAppManifest", {})
        self.assertEqual((manifest["url"], manifest["errors"]), (self.host.url + "manifest.webmanifest", []))
        for icon in json.loads(manifest["data"])["icons"]:
            with self.subTest(icon=icon["src"]):
                with open(os.path.join(self.site, icon["src"]), "rb") as f:
                    head = f.read(24)
                self.assertEqual(head[:8], b"\x89PNG\r\n\x1a\n")
                self.assertEqual("%dx%d" % (int.from_bytes(head[16:20], "big"), int.from_bytes(head[20:24], "big")),
                                 icon["sizes"])
        # The page's Content Security Policy let the manifest, its icons and
        # the service worker in.
        self.assertEqual([e["message"] for e in b.driver.get_log("browser") if "Content Security Policy" in e["message"]],
                         [])

    def test_opens_the_files_it_is_launched_with(self):
        # Installed, then launched with demos as from the system's files:
        # each launch's files come into the list of the app's one window,
        # a single one chosen at once, as a drop does.
        b = self.browser
        manifest = {"manifestId": self.host.url}
        b.driver.execute_cdp_cmd("PWA.install", manifest)
        b.driver.execute_cdp_cmd("PWA.launchFilesInApp", {**manifest, "files": [os.path.join(FIXTURES, "sample.lmp")]})
        b.wait("return document.getElementById('chosen-name').textContent === 'sample.lmp'")
        self.assertEqual(b.report(), native(REPORT + ["sample.lmp"], FIXTURES)[0])
        b.idle()
        names = ["v221.lmp", "cut.lmp"]
        b.driver.execute_cdp_cmd("PWA.launchFilesInApp",
                                 {**manifest, "files": [os.path.join(FIXTURES, n) for n in names]})
        b.wait("return document.querySelectorAll('#demos tr').length === 3")
        names.insert(0, "sample.lmp")
        self.assertEqual([r[0] for r in b.rows()], names)
        self.assertEqual(b.download(b.click("download-jsonl"), "demos.jsonl"), native(LIST + names, FIXTURES)[0])

    def test_works_offline_once_visited(self):
        b = self.browser
        self.assertEqual(self.kept(), [self.kept_as()])
        self.host.stop()
        self.reload()
        b.drop(["v203a.lmp"])
        self.assertEqual(b.report(), native(REPORT + ["v203a.lmp"], FIXTURES)[0])

    def test_a_new_build_replaces_the_kept_page_on_the_next_visit(self):
        # A new build on the host: another page, and the service worker
        # with its hash. The next visit shows the page kept and keeps the
        # new one in its place; the visit after shows the new page, also
        # with the host gone.
        b = self.browser
        old = self.kept_as()
        title = b.driver.title
        with open(os.path.join(self.site, "index.html"), encoding="utf-8") as f:
            page = f.read()
        with open(os.path.join(self.site, "index.html"), "w", encoding="utf-8") as f:
            f.write(page.replace("<title>", "<title>New build: ", 1))
        new = self.kept_as()
        with open(os.path.join(self.site, "service-worker.js"), encoding="utf-8") as f:
            worker = f.read()
        self.assertIn(old.split()[-1], worker)
        with open(os.path.join(self.site, "service-worker.js"), "w", encoding="utf-8") as f:
            f.write(worker.replace(old.split()[-1], new.split()[-1]))
        self.reload()
        self.assertEqual(b.driver.title, title)
        b.wait("return caches.keys().then((names) => names.length === 1 && names[0] === arguments[0])", new)
        self.host.stop()
        self.reload()
        self.assertEqual(b.driver.title, "New build: " + title)
        b.drop(["v203a.lmp"])
        self.assertEqual(b.report(), native(REPORT + ["v203a.lmp"], FIXTURES)[0])


# The plot on the timeline picture, in the picture's units (src/picture/plot.h):
# gametic g of a demo of `span` gametics starts at PLOT_LEFT + g * PLOT_WIDTH / span.
PICTURE_WIDTH, PLOT_LEFT, PLOT_WIDTH = 1760, 120, 1600


class TimeRanges(ClearedPage):
    """The copy's and the cut's gametic fields take times, the gametic each
    gives shown beside it; a range chosen on the timeline picture, by a drag
    or with the keyboard, is drawn over it and fills the fields. Every edit
    is the native edit of the same gametics, byte for byte."""

    def setUp(self):
        super().setUp()
        screen(self.browser, 1385, 900)

    def tearDown(self):
        self.browser.driver.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})

    def chosen_with_picture(self, demo):
        """`demo` dropped and chosen, its picture shown and ready to choose on."""
        b = self.browser
        b.drop([demo])
        b.report()
        b.wait("return pickable() > 0")
        b.idle()

    def edit_is_native(self, demo, form, first, last):
        """The edit in `form` as its fields stand: the native edit of
        gametics `first` to `last` of `demo`."""
        b = self.browser
        what = form.removeprefix("edit-")
        name = demo.replace(".lmp", f"-{what}-{first}-{last}.lmp")
        args = [f"-{what}", str(first), str(last)] + ([name] if what == "copy" else []) + [demo]
        native_out, status, files = native_edit(args, demo)
        self.assertEqual(status, 0, native_out)
        b.choose(demo)
        self.assertEqual(b.edit(form), (native_out, name))
        self.assertEqual(b.edit_download(name), files[name if what == "copy" else demo])

    def fields(self):
        return self.browser.js("return ['edit-copy', 'edit-cut'].map(id => ['from', 'to'].map("
                               "  name => document.getElementById(id).elements[name].value))")

    def test_times_in_each_form(self):
        # m:ss, m:ss.cc, h:mm:ss and h:mm:ss.cc, typed; a time between two
        # gametics takes the earlier, and its field says so.
        between = "= gametic {0} (the time falls between gametics {0} and {1}; the earlier is taken)"
        cases = [  # demo, form, from and to typed, the gametics, what each field says
            ("sample.lmp", "edit-copy", "0:05", "0:10", 175, 350, "= gametic 175", "= gametic 350"),
            ("sample.lmp", "edit-cut", "0:01.00", "0:19.99", 35, 699, "= gametic 35", between.format(699, 700)),
            ("random.lmp", "edit-copy", "1:00:00.00", "1:00:02.50", 126000, 126087,
             "= gametic 126000", between.format(126087, 126088)),
            ("random.lmp", "edit-cut", "0:00:01", "2:00.5", 35, 4217, "= gametic 35", between.format(4217, 4218)),
        ]
        b = self.browser
        b.drop(["sample.lmp", "random.lmp"])
        b.idle()
        for demo, form, first, last, from_gametic, to_gametic, first_says, last_says in cases:
            with self.subTest(demo=demo, form=form, first=first, last=last):
                b.choose(demo)
                for name, typed, says in (("from", first, first_says), ("to", last, last_says)):
                    field = b.driver.find_element(By.CSS_SELECTOR, f"#{form} input[name={name}]")
                    field.clear()
                    field.send_keys(typed)
                    self.assertEqual(b.js("return arguments[0].parentElement.querySelector('.is').textContent",
                                          field), says)
                self.edit_is_native(demo, form, from_gametic, to_gametic)
        # A number says nothing beside it; no time goes to the tool as typed.
        field = b.driver.find_element(By.CSS_SELECTOR, "#edit-cut input[name=to]")
        for typed in ("12", "1:5", "1:60", "0:01.123"):
            with self.subTest(typed=typed):
                field.clear()
                field.send_keys(typed)
                self.assertEqual(b.js("return arguments[0].parentElement.querySelector('.is').textContent", field), "")

    def point(self, gametic, span):
        """Where the middle of `gametic` stands in the window: x, y (the
        plot's middle height)."""
        b = self.browser
        left, top, width, height = b.js("const r = document.getElementById('picture-image').getBoundingClientRect();"
                                        "return [r.left, r.top, r.width, r.height]")
        x = (PLOT_LEFT + (gametic + 0.5) * PLOT_WIDTH / span) * width / PICTURE_WIDTH
        return round(left + x), round(top + height / 2)

    def test_a_drag_across_the_picture_and_taps_on_a_phone(self):
        # From the middle of one gametic to another (backwards): a mouse's
        # drag on a desktop, and on a phone, the picture scrolled sideways, a
        # finger's tap at each end (a finger's drag scrolls). The range under
        # the pointer drawn over the picture, in the fields, and cut as the
        # native tool cuts it.
        b = self.browser
        for width, height, scrolled in [(1385, 900, 0), (390, 844, 400)]:
            with self.subTest(width=width):
                b.js("document.getElementById('clear').click()")
                screen(b, width, height)
                self.chosen_with_picture("sample.lmp")
                b.js("document.getElementById('picture-box').scrollIntoView({block: 'center'});"
                     "document.getElementById('picture-box').scrollLeft = arguments[0]", scrolled)
                start, end = self.point(410, 700), self.point(230, 700)
                hint = b.js("return document.getElementById('picture-hint').innerText")
                self.assertTrue(hint.startswith("Drag across the plot" if width > 500 else "Tap the plot"), hint)
                if width > 500:
                    actions = ActionBuilder(b.driver)
                    actions.pointer_action.move_to_location(*start).pointer_down()
                    actions.pointer_action.move_to_location(start[0] - 40, start[1]).move_to_location(*end)
                    actions.pointer_action.pointer_up()
                    actions.perform()
                else:
                    for x, y in (start, end):
                        for kind, points in (("touchStart", [{"x": x, "y": y}]), ("touchEnd", [])):
                            b.driver.execute_cdp_cmd("Input.dispatchTouchEvent", {"type": kind, "touchPoints": points})
                        if (x, y) == start:
                            self.assertEqual(b.text("picture-said"),
                                             "The range starts at gametic 410 (0:11.71): tap its end.")
                self.assertEqual(self.fields(), [["230", "410"], ["230", "410"]])
                self.assertEqual(b.text("picture-said"),
                                 "Gametics 230 to 410 chosen (0:06.57 to 0:11.71): they are in the fields of Copy and Cut.")
                # Drawn from the left of gametic 230 to the right of gametic 410.
                drawn = b.js("const r = document.getElementById('picture-selection').getBoundingClientRect();"
                             "return [r.left, r.right]")
                half = (PLOT_WIDTH / 700 / 2) * b.js("return document.getElementById('picture-image').width") / PICTURE_WIDTH
                self.assertAlmostEqual(drawn[0], end[0] - half, delta=1.5)
                self.assertAlmostEqual(drawn[1], start[0] + half, delta=1.5)
                self.edit_is_native("sample.lmp", "edit-cut", 230, 410)

    def test_the_keyboard_on_the_picture(self):
        # random.lmp's picture: 400000 gametics in columns of 252. The
        # marker moves a column a press, ten with Page Up; Enter sets the
        # start, then the end; Escape lets a range begun go.
        b = self.browser
        with tempfile.TemporaryDirectory(dir=os.path.dirname(FIXTURES)) as folder:
            svg = os.path.join(folder, "random.svg")
            native(["-svg", svg, "random.lmp"], FIXTURES)
            with open(svg, encoding="utf-8") as f:
                self.assertIn("<desc>The inputs of a demo over time: 1588 columns of 252 gametics each.</desc>",
                              f.read())
        self.chosen_with_picture("random.lmp")
        picture = b.driver.find_element(By.ID, "picture-box")
        b.js("arguments[0].focus()", picture)
        picture.send_keys(Keys.HOME, Keys.ARROW_LEFT)
        self.assertEqual(b.text("picture-said"), "Marker at gametic 0 (0:00.00).")
        picture.send_keys(Keys.ARROW_RIGHT, Keys.ARROW_RIGHT, Keys.ARROW_RIGHT, Keys.ENTER)
        self.assertEqual(b.text("picture-said"), "The range starts at gametic 756 (0:21.60): "
                                                 "move the marker to its end and press Enter or Space.")
        picture.send_keys(Keys.PAGE_UP, Keys.ARROW_RIGHT)
        self.assertEqual(b.text("picture-said"),
                         "From gametic 756 to 3528 (0:21.60 to 1:40.80): Enter or Space ends the range here.")
        self.assertFalse(b.js("return document.getElementById('picture-selection').hidden"))
        picture.send_keys(Keys.ESCAPE)
        self.assertTrue(b.js("return document.getElementById('picture-selection').hidden"))
        picture.send_keys(Keys.ARROW_LEFT, Keys.ENTER, Keys.PAGE_UP, Keys.SPACE)
        self.assertEqual(self.fields(), [["3276", "5796"], ["3276", "5796"]])
        self.assertEqual(b.text("picture-said"), "Gametics 3276 to 5796 chosen (1:33.60 to 2:45.60): "
                                                 "they are in the fields of Copy and Cut.")
        self.edit_is_native("random.lmp", "edit-copy", 3276, 5796)
        # End: the last gametic.
        b.choose("random.lmp")
        b.wait("return pickable() > 0")
        picture.send_keys(Keys.END, Keys.ENTER, Keys.ENTER)
        self.assertEqual(self.fields()[0], ["399999", "399999"])


class Compare(ClearedPage):
    """Two demos compared: the text, the JSON object and the picture of
    both are the native -diff's, byte for byte, reached by Ctrl and a click
    on a second row and by the keyboard through "Compare with"; a plain
    click chooses one demo again."""

    def setUp(self):
        super().setUp()
        self.folder = tempfile.mkdtemp(dir=os.path.dirname(FIXTURES))

    def tearDown(self):
        shutil.rmtree(self.folder)

    def native_diff(self, a, b, svg):
        """The native -diff of the files `a` and `b` (paths in self.folder),
        given as the page gives them: its text, status, JSON and picture."""
        text, status = native(["-diff", a, b], self.folder)
        line, json_status = native(["-json", "-diff", a, b, "-svg", svg], self.folder)
        self.assertEqual(json_status, status, line)
        with open(os.path.join(self.folder, svg), "rb") as f:
            return text, status, line, f.read()

    def shown_diff(self, heading, svg):
        b = self.browser
        b.wait("return !document.getElementById('comparison').hidden &&"
               "document.getElementById('comparison-name').textContent === arguments[0] &&"
               "document.getElementById('diff-json').dataset.line !== undefined &&"
               "!document.getElementById('diff-picture').hidden", heading)
        b.idle()
        self.assertTrue(b.js("return document.getElementById('chosen').hidden"))
        self.assertTrue(b.js("return document.getElementById('diff-picture-image').src === "
                             "document.getElementById('diff-picture-download').href"))
        return (b.text("diff-report").encode(), b.js("return document.getElementById('diff-json').dataset.line").encode(),
                b.download(b.click("diff-picture-download"), svg))

    def click_row(self, index, key=None):
        """A click on the name of the row `index`, with `key` held down;
        the row brought to the window's middle first (the status bar stays
        over the window's top)."""
        b = self.browser
        name = b.driver.find_elements(By.CSS_SELECTOR, "#demos button.name")[index]
        b.js("arguments[0].scrollIntoView({block: 'center'})", name)
        actions = ActionChains(b.driver)
        if key is not None:
            actions.key_down(key)
        actions.click(name)
        if key is not None:
            actions.key_up(key)
        actions.perform()

    def test_two_demos_compared_and_back_to_one(self):
        b = self.browser
        # A copy cut by the tool (they differ: status 1, no failure), in the
        # folder of the first; then the same demo again under its own name,
        # from another folder (they are the same), named as the page names
        # the second of a name.
        shutil.copy(os.path.join(FIXTURES, "sample.lmp"), self.folder)
        shutil.copy(os.path.join(FIXTURES, "sample.lmp"), os.path.join(self.folder, "sample-cut.lmp"))
        self.assertEqual(native(["-cut", "300", "349", "sample-cut.lmp"], self.folder)[1], 0)
        cut = self.native_diff("sample.lmp", "sample-cut.lmp", "sample-sample-cut.svg")
        self.assertEqual(cut[1], 1)
        self.assertTrue(cut[0].endswith(b"The demos differ\n"), cut[0])
        b.drop([os.path.join(self.folder, "sample.lmp"), os.path.join(self.folder, "sample-cut.lmp")])
        b.wait("return document.querySelectorAll('#demos tr').length === 2")
        b.idle()
        b.choose("sample.lmp")
        b.report()
        self.click_row(1, Keys.CONTROL)
        text, line, picture = self.shown_diff("sample.lmp and sample-cut.lmp", "sample-sample-cut.svg")
        self.assertEqual((text, line, picture), (cut[0], cut[2], cut[3]))
        self.assertEqual(json.loads(line)["first_difference"], 300)
        self.assertEqual(b.js("return [...document.querySelectorAll('#demos tr.chosen')].length"), 2)

        # A plain click: one demo again.
        self.click_row(1)
        b.wait("return document.getElementById('chosen-name').textContent === 'sample-cut.lmp'")
        self.assertEqual(b.report(), native(REPORT + ["sample-cut.lmp"], self.folder)[0])
        self.assertTrue(b.js("return document.getElementById('comparison').hidden"))
        self.assertEqual(b.js("return [...document.querySelectorAll('#demos tr.chosen')].length"), 1)

        # The keyboard: sample.lmp chosen, "Compare with" the second file of
        # that name, its button, Enter.
        os.mkdir(os.path.join(self.folder, "1"))
        os.mkdir(os.path.join(self.folder, "2"))
        shutil.copy(os.path.join(FIXTURES, "sample.lmp"), os.path.join(self.folder, "1"))
        shutil.copy(os.path.join(FIXTURES, "sample.lmp"), os.path.join(self.folder, "2"))
        same = self.native_diff("1/sample.lmp", "2/sample.lmp", "sample-sample.svg")
        self.assertEqual(same[1], 0)
        self.assertTrue(same[0].endswith(b"The demos are the same\n"), same[0])
        b.drop([os.path.join(self.folder, "2", "sample.lmp")])
        b.wait("return document.querySelectorAll('#demos tr').length === 3")
        b.idle()
        b.choose("sample.lmp")
        b.report()
        select = b.driver.find_element(By.ID, "compare-with")
        self.assertEqual(b.js("return [...arguments[0].options].map(o => o.textContent)", select),
                         ["sample-cut.lmp", "sample.lmp (2nd of that name)"])
        select.send_keys(Keys.END)
        self.assertEqual(b.js("return arguments[0].selectedOptions[0].textContent", select),
                         "sample.lmp (2nd of that name)")
        select.send_keys(Keys.TAB)
        button = b.driver.switch_to.active_element
        self.assertEqual(button.text, "Compare")
        button.send_keys(Keys.ENTER)
        text, line, picture = self.shown_diff("sample.lmp and sample.lmp (2nd of that name)", "sample-sample.svg")
        self.assertEqual((text, line, picture), (same[0], same[2], same[3]))
        self.assertTrue(json.loads(line)["same"])
        # At a phone's width the comparison widens nothing: the picture
        # scrolls in its box.
        screen(b, 390, 844)
        try:
            self.assertLessEqual(b.js("return document.documentElement.scrollWidth"), 390)
        finally:
            b.driver.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})
            b.driver.execute_cdp_cmd("Emulation.setTouchEmulationEnabled", {"enabled": False})


def main():
    global ARGS, FIXTURES, DEMOS
    parser = argparse.ArgumentParser()
    parser.add_argument("--site", required=True)
    parser.add_argument("--tikvor", required=True)
    parser.add_argument("--fixtures", required=True, help="the program that writes the demos")
    parser.add_argument("--cache", required=True, help="where files fetched for the tests are kept (axe-core)")
    ARGS, rest = parser.parse_known_args()
    launcher = os.environ.get("TIKVOR_TEST_LAUNCHER")
    if launcher:
        skip(f"Skipped under {launcher}: the page's tests: the page runs its own WebAssembly build")
    if webdriver is None or not os.path.exists(CHROMIUM) or not os.path.exists(CHROMEDRIVER):
        skip(f"The page's tests need Chromium, its driver and Selenium (Debian: apt-get install {PACKAGES})")
    if not os.path.exists(ARGS.site):
        sys.exit(f"{ARGS.site} is missing: make web builds it")
    scratch = tempfile.mkdtemp(prefix="tikvor-web-")
    try:
        FIXTURES = os.path.join(scratch, "demos")
        os.mkdir(FIXTURES)
        subprocess.run([ARGS.fixtures, FIXTURES], check=True)
        others = ["sample.lmp", "cut.lmp", "random.lmp", "turns.lmp"]
        DEMOS = sorted(n for n in os.listdir(FIXTURES) if n not in others + NOT_DEMOS) + others
        program = unittest.main(argv=[sys.argv[0]] + rest, exit=False, verbosity=2)
        result = program.result
        if not result.wasSuccessful():
            return 1
        # Every test skipped (axe-core could not be fetched): the suite is too.
        return SKIP if result.testsRun > 0 and len(result.skipped) == result.testsRun else 0
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
