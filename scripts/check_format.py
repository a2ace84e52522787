#!/usr/bin/env python3
"""Checks that the C++ sources are in the house format (.clang-format).

  check_format.py [--root DIR] [--clang-format PROGRAM] [--expect-fail PATTERN]

Runs `clang-format --dry-run --Werror` over the tracked .cpp and .h files
(`git ls-files`; every such file below DIR where DIR is no git work tree),
each file in the style of the nearest .clang-format above it, and names
every file and line that clang-format would change. The fixtures of the
checks are left out: tests/layers/ (include lines kept as written) and
tests/format/fixture/ (the badly formatted file below).

Without clang-format the check is left out: it says so and ends with 77,
which CTest counts as skipped.

--expect-fail PATTERN turns the check around for the fixture tree: it passes
only when the check fails with a problem that matches the regular expression.
"""

import argparse
import concurrent.futures
import os
import re
import shutil
import subprocess
import sys

SOURCE_SUFFIXES = (".cpp", ".h")
FIXTURES = ("tests/layers/", "tests/format/fixture/")
SKIPPED = 77
# clang-format's words for a line it would change.
VIOLATION = re.compile(r"^(?P<file>.+?):(?P<line>\d+):\d+: (?:error|warning): code should be clang-formatted")
BATCH = 32


def tracked_sources(root):
    """The tracked sources when root is the top of a git work tree, else None."""
    if shutil.which("git") is None:
        return None
    top = subprocess.run(["git", "-C", root, "rev-parse", "--show-toplevel"], capture_output=True, text=True)
    if top.returncode != 0 or os.path.realpath(top.stdout.strip()) != os.path.realpath(root):
        return None
    listed = subprocess.run(["git", "-C", root, "ls-files", "-z", "--", *(f"*{s}" for s in SOURCE_SUFFIXES)],
                            capture_output=True, check=True)
    return [n for n in listed.stdout.decode("utf-8", "surrogateescape").split("\0") if n]


def walked_sources(root):
    """Every source below root, outside hidden folders and build trees."""
    found = []
    for folder, subfolders, files in os.walk(root):
        subfolders[:] = sorted(s for s in subfolders if not s.startswith(".")
                               and not os.path.exists(os.path.join(folder, s, "CMakeCache.txt")))
        found += [os.path.relpath(os.path.join(folder, f), root) for f in sorted(files) if f.endswith(SOURCE_SUFFIXES)]
    return found


def check_batch(program, root, names):
    """The problems of one batch of files, as (file, line) pairs, or an error text."""
    run = subprocess.run([program, "--dry-run", "--Werror", *names], cwd=root, capture_output=True, text=True,
                         errors="replace")
    problems = []
    for line in run.stderr.splitlines():
        m = VIOLATION.match(line)
        if m:
            problems.append((m.group("file"), int(m.group("line"))))
    if run.returncode != 0 and not problems:
        return None, run.stderr.strip() or f"{program} ended with {run.returncode}"
    return problems, None


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--root", default=os.path.dirname(here))
    parser.add_argument("--clang-format", default="clang-format")
    parser.add_argument("--expect-fail", help="pass only when the check fails with a problem matching this")
    args = parser.parse_args()

    program = shutil.which(args.clang_format)
    if program is None:
        print(f"{args.clang_format} is not installed: the format check is left out (scripts/setup-debian.sh)")
        return SKIPPED
    root = os.path.abspath(args.root)
    names = tracked_sources(root)
    if names is None:
        names = walked_sources(root)
    names = [n for n in names if not n.replace(os.sep, "/").startswith(FIXTURES)]
    if not names:
        print(f"no C++ sources below {root}")
        return 1

    problems, errors = [], []
    batches = [names[i:i + BATCH] for i in range(0, len(names), BATCH)]
    with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 1) as pool:
        for found, error in pool.map(lambda b: check_batch(program, root, b), batches):
            if error is not None:
                errors.append(error)
            else:
                problems += found
    # One line per file: its first line that clang-format would change.
    first = {}
    for name, line in problems:
        first[name] = min(line, first.get(name, line))
    lines = [f"{name}:{line}: not in the house format (clang-format -i {name})" for name, line in sorted(first.items())]
    lines += [f"clang-format failed: {e}" for e in errors]

    if args.expect_fail:
        pattern = re.compile(args.expect_fail)
        if any(pattern.search(line) for line in lines):
            print(f"fails as expected: {lines[0] if len(lines) == 1 else lines}")
            return 0
        print(f"expected a problem matching {args.expect_fail!r}, found: {lines or 'none'}")
        return 1
    for line in lines:
        print(line)
    if lines:
        version = subprocess.run([program, "--version"], capture_output=True, text=True).stdout.strip()
        print(f"{len(first)} of {len(names)} files are not in the house format ({version})")
        return 1
    print(f"{len(names)} files in the house format")
    return 0


if __name__ == "__main__":
    sys.exit(main())
