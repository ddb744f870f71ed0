#!/usr/bin/env python3
"""Puts the page together: one HTML file that holds the page's own script,
the worker's script (emscripten's runtime and worker.js), the reader's script
(reader.js, a worker of its own) and the module in base64 (with WebAssembly
SIMD, and without it for the browsers that have none), so that the page
loads no other file: it works from a file:// address, where a browser lets a
page start a worker only from a Blob and fetch no file."""
import argparse
import base64
import json
import os
import re
import sys

MARK = "<!-- tikvor:script -->"


def js_string(text):
    """A JavaScript string literal of `text` that can stand inside a <script>
    element: no "</" that could end it, no "<!--" that could change how it
    is read."""
    return json.dumps(text).replace("</", "<\\/").replace("<!--", "<\\!--")


def main():
    parser = argparse.ArgumentParser()
    for name in ("page", "script", "worker", "reader", "module", "scalar-worker", "scalar-module", "version", "out"):
        parser.add_argument("--" + name, required=True)
    args = parser.parse_args()
    with open(args.page, encoding="utf-8") as f:
        page = f.read()
    with open(args.script, encoding="utf-8") as f:
        script = f.read()
    with open(args.worker, encoding="utf-8") as f:
        worker = f.read()
    with open(args.reader, encoding="utf-8") as f:
        reader = f.read()
    with open(args.module, "rb") as f:
        module = base64.b64encode(f.read()).decode("ascii")
    # The module without SIMD runs with the same worker's script: the two
    # builds differ in their code only, not in what the runtime around it
    # imports and exports.
    with open(args.scalar_worker, encoding="utf-8") as f:
        if f.read() != worker:
            sys.exit(f"{args.scalar_worker}: differs from {args.worker}; the page carries one worker's script")
    with open(args.scalar_module, "rb") as f:
        scalar = base64.b64encode(f.read()).decode("ascii")
    if page.count(MARK) != 1:
        sys.exit(f"{args.page}: expected one {MARK}")
    if re.search(r"</script|<!--", script, re.IGNORECASE):
        sys.exit(f"{args.script}: holds </script or <!--, which would end the element it is put in")
    inline = (
        "<script>\n"
        f"const TIKVOR_VERSION = {js_string(args.version)};\n"
        f"const TIKVOR_WORKER = {js_string(worker)};\n"
        f"const TIKVOR_READER = {js_string(reader)};\n"
        f"const TIKVOR_MODULE = {js_string(module)};\n"
        f"const TIKVOR_SCALAR_MODULE = {js_string(scalar)};\n"
        f"{script}"
        "</script>"
    )
    # The app's files beside the page are app.py's to write.
    os.makedirs(os.path.dirname(args.out), exist_ok=True)
    with open(args.out, "w", encoding="utf-8") as f:
        f.write(page.replace(MARK, inline).replace("@TIKVOR_VERSION@", args.version))


if __name__ == "__main__":
    main()
