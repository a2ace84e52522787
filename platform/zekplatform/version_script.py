#!/usr/bin/env python3
"""Writes the linker version script of libzekplatform.so from its export list.

The export list (zekplatform.exports) names functions and data without their
parameters (`dosOpen`, `WinTestDriver::onModal`, `gTraceAreas`); every
global symbol that the layers' objects define under such a name, in each of
its overloads, is exported by its exact (mangled) name. Everything else is
local to the library. A name of the list that no object defines is an error,
so the list stays exact.

  version_script.py --nm NM --exports LIST --objects FILE --output MAP
"""

import argparse
import re
import subprocess
import sys

# Global symbols of code and data, strong or weak: a class's vtable and
# type information are weak, and its users take them from the library.
EXPORTABLE_TYPES = set("TDBRVWu")


def base_name(demangled):
    """A demangled symbol without its parameters, qualifiers and ABI tags:
    `dosOpen(char const*, unsigned char)` -> `dosOpen`."""
    text = re.sub(r"\[abi:[^\]]*\]", "", demangled)
    depth = 0
    i = 0
    while i < len(text):
        if text.startswith("(anonymous namespace)", i):
            i += len("(anonymous namespace)")
            continue
        if text.startswith("operator", i) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            i += len("operator")
            if text.startswith("()", i):
                i += 2
            while i < len(text) and text[i] != "(":
                i += 1
            continue
        c = text[i]
        if c == "<":
            depth += 1
        elif c == ">":
            depth -= 1
        elif c == "(" and depth == 0:
            return text[:i].strip()
        i += 1
    return text.strip()


def read_exports(path):
    names = {}
    problems = []
    with open(path, encoding="utf-8") as lines:
        for number, line in enumerate(lines, 1):
            name = line.split("#", 1)[0].strip()
            if not name:
                continue
            if name in names:
                problems.append(f"{path}:{number}: {name} is listed twice (also line {names[name]})")
            names[name] = number
    return names, problems


def symbols(nm, objects):
    """(mangled, demangled, type) of the global symbols the objects define."""
    command = [nm, "-P", "-p", "--defined-only", "-g"]
    plain = subprocess.run(command + objects, check=True, capture_output=True, text=True).stdout
    readable = subprocess.run(command + ["-C"] + objects, check=True, capture_output=True, text=True).stdout
    plain_lines = plain.splitlines()
    readable_lines = readable.splitlines()
    if len(plain_lines) != len(readable_lines):
        raise RuntimeError("nm listed the objects differently with and without -C")
    for line, demangled_line in zip(plain_lines, readable_lines):
        fields = line.split()
        # Lines of the form "file.o:" head each object's symbols.
        if len(fields) < 2 or line.endswith(":"):
            continue
        demangled = demangled_line.rsplit(" ", len(fields) - 1)[0]
        yield fields[0], demangled, fields[1]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--nm", required=True)
    parser.add_argument("--exports", required=True)
    parser.add_argument("--objects", required=True, help="a file naming the objects, one a line")
    parser.add_argument("--output", required=True)
    args = parser.parse_args()

    names, problems = read_exports(args.exports)
    with open(args.objects, encoding="utf-8") as lines:
        objects = [line.strip() for line in lines if line.strip()]

    exported = {}  # mangled -> demangled
    used = set()
    for mangled, demangled, kind in symbols(args.nm, objects):
        if kind not in EXPORTABLE_TYPES:
            continue
        name = base_name(demangled)
        if name in names:
            exported[mangled] = demangled
            used.add(name)
    for name, number in sorted(names.items(), key=lambda item: item[1]):
        if name not in used:
            problems.append(f"{args.exports}:{number}: no layer of the platform library defines {name}")
    if problems:
        for problem in problems:
            print(problem, file=sys.stderr)
        return 1

    with open(args.output, "w", encoding="utf-8") as out:
        out.write("/* Generated from zekplatform.exports by version_script.py. */\n{\n  global:\n")
        for mangled in sorted(exported, key=lambda m: exported[m]):
            out.write(f"    {mangled};  /* {exported[mangled].replace('*/', '* /')} */\n")
        out.write("  local:\n    *;\n};\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
