#!/usr/bin/env python3
"""Checks the relative links of the given Markdown pages: the file each names
exists, and a #fragment names a heading of that page (as GitHub makes its
anchors: lower case, punctuation dropped, spaces as hyphens). Prints one line
a broken link, PAGE:LINE: what, and fails when there is one.

Usage: links.py PAGE...
"""
import pathlib
import re
import sys

LINK = re.compile(r"\]\(([^)\s]+)\)")
HEADING = re.compile(r"^#{1,6} (.+?)\s*#*\s*$")
FENCE = re.compile(r"^```")


def anchors(page):
    found = set()
    fenced = False
    for line in page.read_text(encoding="utf-8").splitlines():
        if FENCE.match(line):
            fenced = not fenced
        heading = None if fenced else HEADING.match(line)
        if heading:
            text = re.sub(r"[^\w\- ]", "", heading.group(1).lower())
            found.add(text.replace(" ", "-"))
    return found


def main():
    broken = 0
    for page in map(pathlib.Path, sys.argv[1:]):
        fenced = False
        for number, line in enumerate(page.read_text(encoding="utf-8").splitlines(), 1):
            if FENCE.match(line):
                fenced = not fenced
            if fenced:
                continue
            for link in LINK.findall(line):
                if re.match(r"^[a-z]+:", link):
                    continue  # https:, mailto:: not ours to check
                path, _, fragment = link.partition("#")
                target = (page.parent / path).resolve() if path else page.resolve()
                if not target.exists():
                    print(f"{page}:{number}: {link}: no such file")
                    broken += 1
                elif fragment and target.suffix == ".md" and fragment not in anchors(target):
                    print(f"{page}:{number}: {link}: no heading #{fragment} in {target.name}")
                    broken += 1
    if broken:
        sys.exit(f"{broken} broken links")


if __name__ == "__main__":
    main()
