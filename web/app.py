#!/usr/bin/env python3
"""Puts the app around the page into its site, beside index.html (which
assemble.py makes): the web app manifest, the service worker with the
page's SHA-256 written into it (a new page is a new worker, which keeps the
new page in place of the old one), and the icons (drawn from one SVG by
rsvg-convert before this). Anything else in the folder, left by an older
build, is removed: the site is these files and no other."""
import argparse
import hashlib
import os
import shutil
import sys

MARK = "@PAGE_HASH@"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--page", required=True, help="the site's index.html")
    parser.add_argument("--service-worker", required=True)
    parser.add_argument("--manifest", required=True)
    parser.add_argument("--icons", nargs="*", default=[], help="the icons, in the site already")
    args = parser.parse_args()
    site = os.path.dirname(os.path.abspath(args.page))
    with open(args.page, "rb") as f:
        page_hash = hashlib.sha256(f.read()).hexdigest()
    with open(args.service_worker, encoding="utf-8") as f:
        worker = f.read()
    if worker.count(MARK) != 1:
        sys.exit(f"{args.service_worker}: expected one {MARK}")
    names = {os.path.basename(args.page), os.path.basename(args.service_worker),
             os.path.basename(args.manifest)} | {os.path.basename(icon) for icon in args.icons}
    for icon in args.icons:
        if os.path.dirname(os.path.abspath(icon)) != site:
            sys.exit(f"{icon}: not in the site's folder {site}")
    with open(os.path.join(site, os.path.basename(args.service_worker)), "w", encoding="utf-8") as f:
        f.write(worker.replace(MARK, page_hash))
    shutil.copyfile(args.manifest, os.path.join(site, os.path.basename(args.manifest)))
    for other in os.listdir(site):
        if other not in names:
            os.remove(os.path.join(site, other))


if __name__ == "__main__":
    main()
