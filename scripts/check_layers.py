#!/usr/bin/env python3
"""Checks of how the folders of the source tree depend on each other.

  check_layers.py includes [--root DIR] [--expect-fail PATTERN]
      Every `#include "..."` line of every folder names a header of the
      folder itself or of a folder below it. The layer table of the tree,
      ROOT/scripts/layers.txt, says which folders each folder builds on.

      Between files too: no file of the product code (everything but the
      folders that may include anything) reaches itself through the
      includes, and the folders, joined by every include of their files
      (whatever the table allows), go in no circle.

  check_layers.py one-copy --platform LIB [--shared BIN...] [--static BIN...]
                           [--state NAME...]
      Each process holds one copy of the platform layers' state: a program
      linked with the shared platform library LIB defines none of the
      library's own data, a program of the static variant does not load LIB,
      and each state NAME (a demangled symbol) is defined at most once
      across a program and the library it loads.

  check_layers.py shipped --platform LIB --test-only ARCHIVE...
      LIB exports no name that a test-only library defines: the code of the
      tests stays out of what ships.

  check_layers.py folders [--root DIR]
      The top CMakeLists.txt adds exactly the folders of the layer table
      that have a CMakeLists.txt, each after every folder it builds on.

Each check is a function check_<name>(args) that answers a list of problems,
one line each; a check joins by that function and its entry in CHECKS.
--expect-fail PATTERN turns a check around for fixture trees: it passes only
when the check fails with a problem that matches the regular expression.
"""

import argparse
import os
import re
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TABLE = os.path.join("scripts", "layers.txt")
SOURCE_SUFFIXES = (".h", ".hh", ".hpp", ".inc", ".c", ".cc", ".cpp", ".cxx")
INCLUDE_LINE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
# Symbols that the linker, the C runtime, the compiler (numbered locals,
# clang's constant initialisers) and the sanitizers give every module.
LINKER_SYMBOL = re.compile(r"^(_[A-Z_]|_edata$|_end$|\.|DW\.ref\.|constinit\b|\w+\.\d+$)")


# ---------------------------------------------------------------------------
# The source tree


def source_files(root):
    """The C and C++ files of the tree, as paths relative to root. Skipped:
    hidden folders, build trees (a CMakeCache.txt) and trees of their own (a
    scripts/layers.txt below the root: the fixtures of this script)."""
    found = []
    for folder, subfolders, files in os.walk(root):
        keep = []
        for name in sorted(subfolders):
            path = os.path.join(folder, name)
            if name.startswith("."):
                continue
            if os.path.exists(os.path.join(path, "CMakeCache.txt")):
                continue
            if os.path.exists(os.path.join(path, TABLE)):
                continue
            keep.append(name)
        subfolders[:] = keep
        for name in sorted(files):
            if name.endswith(SOURCE_SUFFIXES):
                found.append(os.path.relpath(os.path.join(folder, name), root))
    return found


def read_table(root):
    """The layer table: {folder: [what it builds on]} in the order of the
    file, or raises ValueError. A line is `folder: dependency...`; a
    dependency is a folder, one header of a folder (folder/name.h), or `*`
    (everything)."""
    path = os.path.join(root, TABLE)
    table = {}
    with open(path, encoding="utf-8") as lines:
        for number, line in enumerate(lines, 1):
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            folder, colon, rest = line.partition(":")
            folder = folder.strip()
            if not colon or not folder:
                raise ValueError(f"{TABLE}:{number}: expected `folder: dependency...`")
            if folder in table:
                raise ValueError(f"{TABLE}:{number}: {folder} is listed twice")
            table[folder] = rest.split()
    return table


def folder_of(path, folders):
    """The folder of the table that owns a file: the longest one that holds it."""
    best = None
    for folder in folders:
        if path == folder or path.startswith(folder + "/"):
            if best is None or len(folder) > len(best):
                best = folder
    return best


def check_table(root, table):
    """Problems of the table itself: folders that do not exist, dependencies
    that are not in the table, and circles."""
    problems = []
    for folder, dependencies in table.items():
        if not os.path.isdir(os.path.join(root, folder)):
            problems.append(f"{TABLE}: {folder} is not a folder of the tree")
        for dependency in dependencies:
            if dependency == "*":
                continue
            if dependency in table:
                continue
            owner = folder_of(dependency, table)
            if owner is None or not os.path.isfile(os.path.join(root, dependency)):
                problems.append(f"{TABLE}: {folder} builds on {dependency}, which is neither "
                                "a folder of the table nor a header of one")

    state = {}  # folder -> "visiting" | "done"

    def visit(folder, trail):
        if state.get(folder) == "done":
            return
        if state.get(folder) == "visiting":
            circle = trail[trail.index(folder):] + [folder]
            problems.append(f"{TABLE}: the layers go in a circle: {' -> '.join(circle)}")
            return
        state[folder] = "visiting"
        for dependency in table.get(folder, []):
            if dependency in table:
                visit(dependency, trail + [folder])
        state[folder] = "done"

    for folder in table:
        visit(folder, [])
    return problems


def allowed_sets(table):
    """{folder: (folders it may include, single headers it may include,
    everything?)}: the folder itself and every folder below it through the
    table; a single header counts only for the folder that names it."""
    result = {}
    for folder in table:
        folders, everything = {folder}, False
        pending = [folder]
        while pending:
            for dependency in table[pending.pop()]:
                if dependency == "*":
                    everything = True
                elif dependency in table and dependency not in folders:
                    folders.add(dependency)
                    pending.append(dependency)
        headers = {d for d in table[folder] if d != "*" and d not in table}
        result[folder] = (folders, headers, everything)
    return result


def check_includes(args):
    root = os.path.abspath(args.root)
    try:
        table = read_table(root)
    except (OSError, ValueError) as error:
        return [str(error)]
    problems = check_table(root, table)
    allowed = allowed_sets(table)

    files = source_files(root)
    by_name = {}  # a header's name -> the paths of the headers of that name
    for path in files:
        by_name.setdefault(os.path.basename(path), []).append(path)

    edges = []
    for path in files:
        folder = folder_of(path, table)
        if folder is None:
            problems.append(f"{path}: its folder is not in {TABLE}")
            continue
        folders, headers, everything = allowed[folder]
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as text:
            for number, line in enumerate(text, 1):
                match = INCLUDE_LINE.match(line)
                if not match:
                    continue
                name = match.group(1)
                # As the compiler looks: next to the including file first,
                # then in the include directories (a header of that name).
                beside = os.path.normpath(os.path.join(os.path.dirname(path), name))
                if beside in files:
                    targets = [beside]
                else:
                    targets = [p for p in by_name.get(os.path.basename(name), [])
                               if p == name or p.endswith("/" + name)]
                if not targets:
                    problems.append(f"{path}:{number}: includes \"{name}\", which is no header of the tree")
                    continue
                edges.extend((path, target) for target in targets)
                if everything:
                    continue
                owners = sorted({folder_of(t, table) for t in targets})
                ok = [t for t in targets if folder_of(t, table) in folders or t in headers]
                if len(ok) == len(targets):
                    continue
                if len(owners) > 1:
                    problems.append(f"{path}:{number}: includes \"{name}\", a header of several "
                                    f"folders ({', '.join(owners)}), not all below {folder}")
                    continue
                below = sorted(folders - {folder}) + sorted(headers)
                problems.append(f"{path}:{number}: includes \"{name}\" of {owners[0]}, which is not "
                                f"below {folder} (it builds on: {', '.join(below) or 'nothing'})")
    return problems + check_file_circles(table, edges)


def circles(graph):
    """The strongly connected parts of more than one node of {node: {node}}
    (Tarjan's algorithm, without recursion), each as a sorted list."""
    index, low, on_stack, stack, found = {}, {}, set(), [], []
    counter = 0
    for start in sorted(graph):
        if start in index:
            continue
        work = [(start, iter(sorted(graph.get(start, ()))))]
        index[start] = low[start] = counter
        counter += 1
        stack.append(start)
        on_stack.add(start)
        while work:
            node, edges = work[-1]
            advanced = False
            for target in edges:
                if target not in index:
                    index[target] = low[target] = counter
                    counter += 1
                    stack.append(target)
                    on_stack.add(target)
                    work.append((target, iter(sorted(graph.get(target, ())))))
                    advanced = True
                    break
                if target in on_stack:
                    low[node] = min(low[node], index[target])
            if advanced:
                continue
            work.pop()
            if work:
                low[work[-1][0]] = min(low[work[-1][0]], low[node])
            if low[node] == index[node]:
                part = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    part.append(member)
                    if member == node:
                        break
                if len(part) > 1:
                    found.append(sorted(part))
    return found


def check_file_circles(table, edges):
    """Problems of the includes between files of the product code: files that
    reach themselves, and folders that do. `edges` holds (including file,
    included file) pairs."""
    product = {folder for folder, dependencies in table.items() if "*" not in dependencies}
    files, folders, witness = {}, {}, {}
    for source, target in edges:
        source_folder, target_folder = folder_of(source, table), folder_of(target, table)
        if source_folder not in product or target_folder not in product:
            continue
        files.setdefault(source, set()).add(target)
        if source_folder != target_folder:
            folders.setdefault(source_folder, set()).add(target_folder)
            witness.setdefault((source_folder, target_folder), f"{source} includes {target}")
    problems = []
    for part in circles(files):
        problems.append(f"the files go in a circle through their includes: {', '.join(part)}")
    for part in circles(folders):
        members = set(part)
        shown = [witness[(a, b)] for a in part for b in sorted(folders[a] & members)]
        problems.append(f"the folders {', '.join(part)} include each other's headers in a circle: "
                        + "; ".join(shown))
    return problems


def add_includes_arguments(parser):
    parser.add_argument("--root", default=ROOT,
                        help="the tree to check (default: this script's tree)")


# ---------------------------------------------------------------------------
# The programs


def run(command):
    return subprocess.run(command, check=True, capture_output=True, text=True).stdout


def needed_libraries(binary):
    """The DT_NEEDED entries of an ELF file."""
    needed = []
    for line in run(["readelf", "-d", "-W", binary]).splitlines():
        match = re.search(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]", line)
        if match:
            needed.append(match.group(1))
    return needed


def defined_data(binary):
    """{demangled name: count} of the data symbols (initialised or not, local
    or global) that an ELF file defines itself; vague linkage (weak, unique)
    is left out, since every module has its own copy of those by design."""
    symbols = {}
    for line in run(["nm", "-C", "--defined-only", binary]).splitlines():
        parts = line.split(" ", 2)
        if len(parts) != 3 or parts[1] not in "bBdD":
            continue
        name = parts[2]
        if LINKER_SYMBOL.match(name):
            continue
        symbols[name] = symbols.get(name, 0) + 1
    return symbols


def exported(binary):
    names = set()
    for line in run(["nm", "-C", "-D", "--defined-only", binary]).splitlines():
        parts = line.split(" ", 2)
        if len(parts) == 3:
            names.add(parts[2])
    return names


def check_one_copy(args):
    problems = []
    library = os.path.basename(args.platform)
    platform = defined_data(args.platform)
    # The library's own data: what it keeps to itself (its exported data is
    # shared through the dynamic linker, so a program may hold it).
    own = set(platform) - exported(args.platform)
    for state in args.state:
        if platform.get(state, 0) != 1:
            problems.append(f"{library}: defines {state} {platform.get(state, 0)} times, not once")
    for binary in args.shared:
        name = os.path.basename(binary)
        if library not in needed_libraries(binary):
            problems.append(f"{name}: does not load {library}")
            continue
        data = defined_data(binary)
        copies = sorted(own & set(data))
        for symbol in copies:
            problems.append(f"{name}: holds a second copy of {symbol} (the static platform, or a layer's objects)")
        for state in args.state:
            count = data.get(state, 0) + platform.get(state, 0)
            if count > 1:
                problems.append(f"{name}: {state} is defined {count} times in the program and {library}")
    for binary in args.static:
        name = os.path.basename(binary)
        if library in needed_libraries(binary):
            problems.append(f"{name}: loads {library}, but is to link the static platform only")
        data = defined_data(binary)
        for state in args.state:
            if data.get(state, 0) > 1:
                problems.append(f"{name}: defines {state} {data[state]} times")
    return problems


def add_one_copy_arguments(parser):
    parser.add_argument("--platform", required=True, help="the shared platform library")
    parser.add_argument("--shared", nargs="*", default=[], help="programs of the shared library")
    parser.add_argument("--static", nargs="*", default=[], help="programs of the static variant")
    parser.add_argument("--state", action="append", default=[],
                        help="a state symbol (demangled) of which there is one copy at most")


# ---------------------------------------------------------------------------
# What ships is what runs: no code of a test-only library leaves the shared
# platform library.

def defined_names(archive):
    """The names an archive or object defines (demangled), but the runtime's."""
    names = set()
    for line in run(["nm", "-C", "--defined-only", "--extern-only", archive]).splitlines():
        parts = line.split(" ", 2)
        if len(parts) == 3 and not parts[2].startswith(("std::", "__gnu_cxx::", "__cxx")):
            names.add(parts[2])
    return names


def check_shipped(args):
    problems = []
    library = os.path.basename(args.platform)
    shipped = exported(args.platform)
    for archive in args.test_only:
        for name in sorted(defined_names(archive) & shipped):
            problems.append(f"{library}: exports {name}, code of the test-only {os.path.basename(archive)}")
    return problems


def add_shipped_arguments(parser):
    parser.add_argument("--platform", required=True, help="the shared platform library")
    parser.add_argument("--test-only", nargs="+", required=True, help="the test-only libraries")


# ---------------------------------------------------------------------------
# The build adds the folders in the order of the layer table: each after
# every folder it builds on.

CMAKE_FOLDERS = re.compile(r"(?:set|list)\(\s*(?:APPEND\s+)?ZEK_FOLDERS\b([^)]*)\)")
# Folders of the build that hold no headers and so are not layers: each
# comes after the layers it packs.
BUILD_ONLY = {"platform/zekplatform": ["platform/charset", "platform/dos", "platform/kernel", "resources", "platform/win"]}


def cmake_folders(root):
    with open(os.path.join(root, "CMakeLists.txt"), encoding="utf-8") as text:
        source = re.sub(r"#[^\n]*", "", text.read())
    return [folder for match in CMAKE_FOLDERS.finditer(source) for folder in match.group(1).split()]


def check_folders(args):
    table = read_table(args.root)
    order = cmake_folders(args.root)
    problems = []
    built = [f for f in table if os.path.exists(os.path.join(args.root, f, "CMakeLists.txt"))]
    for folder in built:
        if folder not in order:
            problems.append(f"{TABLE}: {folder} has a CMakeLists.txt but CMakeLists.txt does not add it")
    for folder in order:
        if folder not in table and folder not in BUILD_ONLY:
            problems.append(f"CMakeLists.txt: adds {folder}, which {TABLE} does not list")
    for at, folder in enumerate(order):
        # A single header of a folder (folder/name.h) is an include, not an
        # order of the build; `*` is everything.
        below = BUILD_ONLY.get(folder, [d for d in table.get(folder, []) if d != "*" and not d.endswith(".h")])
        for dependency in below:
            if dependency in order and order.index(dependency) > at:
                problems.append(f"CMakeLists.txt: adds {folder} before {dependency}, which it builds on")
    return problems


def add_folders_arguments(parser):
    parser.add_argument("--root", default=os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                        help="the source tree (default: this script's)")


# ---------------------------------------------------------------------------

CHECKS = {
    "includes": (check_includes, add_includes_arguments),
    "one-copy": (check_one_copy, add_one_copy_arguments),
    "shipped": (check_shipped, add_shipped_arguments),
    "folders": (check_folders, add_folders_arguments),
}


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    commands = parser.add_subparsers(dest="check", required=True)
    for name, (_, add_arguments) in CHECKS.items():
        command = commands.add_parser(name)
        add_arguments(command)
        command.add_argument("--expect-fail", metavar="PATTERN",
                             help="pass only when the check fails with a problem matching PATTERN")
    args = parser.parse_args()
    problems = CHECKS[args.check][0](args)

    if args.expect_fail is not None:
        for problem in problems:
            print(f"expected: {problem}")
        if any(re.search(args.expect_fail, problem) for problem in problems):
            print(f"{args.check}: failed as expected")
            return 0
        print(f"{args.check}: no problem matches {args.expect_fail!r}", file=sys.stderr)
        return 1

    for problem in problems:
        print(problem, file=sys.stderr)
    if problems:
        print(f"{args.check}: {len(problems)} problem(s)", file=sys.stderr)
        return 1
    print(f"{args.check}: ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
