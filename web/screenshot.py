#!/usr/bin/python3
"""The picture of the page in docs/page.md: the sample demo's report and its
timeline, taken with headless Chromium.

    web/screenshot.py [out.png, default web/screenshot.png]

Needs make web and the sample (samples/sample.lmp); chromium,
chromium-driver and python3-selenium (Debian)."""
import os
import sys
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "web", "screenshot.png")
options = webdriver.ChromeOptions()
options.binary_location = "/usr/bin/chromium"
for argument in ("--headless=new", "--no-sandbox", "--disable-gpu", "--window-size=1280,1400",
                 "--hide-scrollbars", "--force-device-scale-factor=1"):
    options.add_argument(argument)
driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
try:
    driver.get("file://" + os.path.join(ROOT, "build-web", "site", "index.html"))
    driver.find_element(By.ID, "choose").send_keys(os.path.join(ROOT, "samples", "sample.lmp"))
    deadline = time.time() + 30
    while time.time() < deadline and not driver.execute_script(
            "return document.getElementById('report').textContent.startsWith('TIKVOR') && "
            "document.getElementById('json').dataset.line !== undefined && document.getElementById('busy').hidden && "
            "document.getElementById('picture-image').naturalWidth > 0"):
        time.sleep(0.05)
    # The list's row, the report and the JSON beside it, the timeline, the first edits.
    driver.execute_script("document.querySelectorAll('.json details details').forEach(d => d.open = false)")
    height = driver.execute_script("return document.querySelector('.edits').getBoundingClientRect().top + 150")
    driver.set_window_size(1280, int(height))
    driver.save_screenshot(out)
finally:
    driver.quit()
