#!/usr/bin/env python3
"""Checks that the maps of the source tree still describe it.

  check_maps.py [--root DIR] [--expect-fail PATTERN]

A map is docs/ARCHITECTURE.md or the README.md at the top of a folder that
MAPPED names. In each map:
  - every file or folder named in backticks (`busy_pump.cpp`, `results_window.*`,
    `engines/frame/engine_frame.cpp`, `frame/`) exists, beside the map or
    from the root;
  - every name of code in backticks (`startCheckRun`, `runs.currentControlFile`)
    occurs as a word in some source file of the tree;
and a folder's map names every source file of the folder (and of its
subfolders), by its name, its path or its stem (`name.*`), so that a file
that comes, goes or is renamed takes its line in the map with it.

--expect-fail PATTERN turns the check around for the fixture tree: it passes
only when the check fails with a problem that matches the regular expression.
"""

import argparse
import glob
import os
import re
import sys

MAPPED = ("platform/win", "shell", "results", "engines")
OTHER_MAPS = ("docs/ARCHITECTURE.md", "platform/dos/README.md")
SOURCE_SUFFIXES = (".h", ".cpp")
SOURCE_TREES = ("platform", "engines", "frontend", "dirpik", "results", "shell", "dialogs", "cli", "resources")
BACKTICKED = re.compile(r"`([^`\n]+)`")
FILE_NAME = re.compile(r"^[\w./*-]+\.(h|cpp|md|txt|py|\*)$|^[\w./-]+/$")
# In the other maps, where backticks also hold host names and prefix paths:
# only names of source files.
SOURCE_NAME = re.compile(r"^[\w./*-]+\.(h|cpp|\*)$")
CODE_NAME = re.compile(r"^[A-Za-z_]\w*(\.[A-Za-z_]\w*)*(\(\))?$")
# Words of the maps that are no names of code.
NOT_CODE = {"main", "zekwin", "zekwin-cli"}
# Files the build makes (`libzekplatform.so`): no names of code, nor files of the tree.
BUILT_SUFFIXES = (".so", ".a", ".png")


def sources(root):
    found = []
    for tree in SOURCE_TREES:
        for folder, subfolders, files in os.walk(os.path.join(root, tree)):
            subfolders[:] = sorted(s for s in subfolders if not s.startswith("."))
            found += [os.path.join(folder, f) for f in sorted(files) if f.endswith(SOURCE_SUFFIXES)]
    return found


def file_exists(root, here, name):
    """A name (a glob such as `fat_*.cpp` or `name.*`) beside the map, below
    it (a bare name in a folder's map), or from the root."""
    pattern = name.rstrip("/")
    bases = [os.path.join(here, pattern), os.path.join(root, pattern)]
    if "/" not in pattern and here != root:
        bases.append(os.path.join(here, "**", pattern))
    for base in bases:
        for found in glob.glob(base, recursive=True):
            if os.path.isdir(found) if name.endswith("/") else os.path.isfile(found):
                return True
    return False


def check(root):
    problems = []
    words = set()
    for path in sources(root):
        with open(path, encoding="utf-8", errors="replace") as f:
            words.update(re.findall(r"\w+", f.read()))
    maps = [(os.path.join(folder, "README.md"), folder) for folder in MAPPED] + [(m, None) for m in OTHER_MAPS]
    for name, folder in maps:
        path = os.path.join(root, name)
        if not os.path.isfile(path):
            problems.append(f"{name}: missing")
            continue
        with open(path, encoding="utf-8") as f:
            text = f.read()
        here = os.path.dirname(path)
        named = set()
        for token in BACKTICKED.findall(text):
            token = token.strip()
            if (FILE_NAME if folder is not None or name.startswith("docs/") else SOURCE_NAME).match(token):
                named.add(token)
                if not file_exists(root, here, token):
                    problems.append(f"{name}: names {token}, which does not exist")
            elif folder is not None or name.startswith("docs/"):
                if CODE_NAME.match(token) and token not in NOT_CODE and not token.endswith(BUILT_SUFFIXES):
                    for part in token.removesuffix("()").split("."):
                        if part not in words:
                            problems.append(f"{name}: names {token}, but no source file holds {part}")
        if folder is None:
            continue
        for source in sources(root):
            relative = os.path.relpath(source, os.path.join(root, folder))
            if relative.startswith(".."):
                continue
            stem = os.path.splitext(relative)[0]
            candidates = {relative, stem + ".*", os.path.basename(relative), os.path.basename(stem) + ".*"}
            if not candidates & {n.removeprefix(folder + "/") for n in named}:
                problems.append(f"{name}: does not name {relative}")
    return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--root", default=os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    parser.add_argument("--expect-fail")
    args = parser.parse_args()
    problems = check(args.root)
    for line in problems:
        print(line)
    if args.expect_fail is not None:
        if any(re.search(args.expect_fail, line) for line in problems):
            return 0
        print(f"expected a problem matching {args.expect_fail!r}")
        return 1
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
