#!/usr/bin/env python3
"""Refuses direct host calls in the MS-DOS layer and KERNEL.

Every call of these layers that reaches the host's files goes through the
host call seam (platform/dos/host_calls.h), so that the fault tests can fail
any of them. This check reads the C++ sources of the layers (comments and
string literals taken out) and reports each direct call of a libc file
function, of a std::filesystem operation or of a file stream, with its file
and line. Exit status 0 when there is none, 1 when there is, 2 on bad use.

    scripts/check_host_calls.py [--root DIR] [FOLDER...]

FOLDERs (relative to the root; default: the two layers) are searched for
*.cpp and *.h files. The seam's own implementation is the one exception.
"""

import argparse
import pathlib
import re
import sys

DEFAULT_FOLDERS = ["platform/dos", "platform/kernel"]
SEAM_FILES = {"host_calls.cpp"}
# Test helpers that live beside the layer make host files on purpose.
TEST_HELPER = re.compile(r"test")

# libc calls that reach the host's files (and a few that act on their
# descriptors); each has a host* procedure in the seam.
LIBC_CALLS = [
    "open", "open64", "openat", "creat", "read", "write", "pread", "pread64", "pwrite", "pwrite64",
    "ftruncate", "truncate", "fsync", "fdatasync", "close", "rename", "renameat", "renameat2", "openat2", "unlink",
    "unlinkat", "fchmod", "chmod", "fchmodat", "stat", "lstat", "fstat", "fstatat", "statx", "fstatfs",
    "statfs", "opendir", "fdopendir", "readdir", "closedir", "statvfs", "fstatvfs", "inotify_init",
    "inotify_init1", "inotify_add_watch", "faccessat", "access", "flock", "getxattr", "lgetxattr",
    "fgetxattr", "setxattr", "lsetxattr", "fsetxattr", "mkdir", "mkdirat", "rmdir", "dup", "dup2", "fcntl",
    "ioctl", "realpath", "fopen", "freopen", "symlink", "readlink", "link",
]
# std::filesystem operations that touch the disk.
FILESYSTEM_CALLS = [
    "exists", "canonical", "weakly_canonical", "status", "symlink_status", "is_directory",
    "is_regular_file", "is_block_file", "is_symlink", "create_directory", "create_directories",
    "create_directory_symlink", "create_symlink", "remove", "remove_all", "rename", "file_size",
    "last_write_time", "permissions", "copy_file", "directory_iterator", "recursive_directory_iterator",
    "read_symlink", "space",
]
STREAMS = ["ifstream", "ofstream", "fstream"]

LIBC_PATTERN = re.compile(
    r"(?<![\w.>])(?:::\s*|std\s*::\s*)?(" + "|".join(LIBC_CALLS) + r")\s*\(")
FILESYSTEM_PATTERN = re.compile(
    r"\b(?:fs|std\s*::\s*filesystem|filesystem)\s*::\s*(" + "|".join(FILESYSTEM_CALLS) + r")\b")
STREAM_PATTERN = re.compile(r"\bstd\s*::\s*(" + "|".join(STREAMS) + r")\b")
# A declaration or definition of a member or procedure of that name is no
# call: "bool close() {", "virtual std::uint16_t open(const DosResolved& r".
DECLARED_TYPE_PATTERN = re.compile(r"([\w:]+|>)\s*[*&]*\s+$")
KEYWORDS_BEFORE_CALLS = {"return", "co_return", "throw", "else", "case", "do"}


def is_declaration(before):
    match = DECLARED_TYPE_PATTERN.search(before)
    return match is not None and match.group(1) not in KEYWORDS_BEFORE_CALLS


def strip_comments_and_strings(text):
    """The text with comments and literals blanked, lines kept."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            while i < n and text[i] != "\n":
                i += 1
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            out.append("".join("\n" if ch == "\n" else " " for ch in text[i:end]))
            i = end
        elif c == '"' or c == "'":
            # A raw string literal R"(...)" is not used in these layers.
            quote = c
            out.append(" ")
            i += 1
            while i < n and text[i] != quote:
                if text[i] == "\\":
                    i += 1
                if i < n and text[i] == "\n":
                    out.append("\n")
                i += 1
            i += 1
            out.append(" ")
        else:
            out.append(c)
            i += 1
    return "".join(out)


def findings_in(path):
    text = strip_comments_and_strings(path.read_text(encoding="utf-8", errors="replace"))
    found = []
    for number, line in enumerate(text.splitlines(), start=1):
        if line.lstrip().startswith("#"):
            continue  # #include <sys/stat.h> and the like
        for match in LIBC_PATTERN.finditer(line):
            if is_declaration(line[: match.start()]):
                continue
            found.append((number, match.group(1)))
        for match in FILESYSTEM_PATTERN.finditer(line):
            found.append((number, "std::filesystem::" + match.group(1)))
        for match in STREAM_PATTERN.finditer(line):
            found.append((number, "std::" + match.group(1)))
    return found


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", default=str(pathlib.Path(__file__).resolve().parent.parent))
    parser.add_argument("folders", nargs="*", default=DEFAULT_FOLDERS)
    args = parser.parse_args(argv)
    root = pathlib.Path(args.root)
    files = []
    for folder in args.folders:
        base = root / folder
        if not base.is_dir():
            print(f"check_host_calls: no folder {base}", file=sys.stderr)
            return 2
        files += sorted(p for p in base.rglob("*") if p.suffix in (".cpp", ".h") and p.name not in SEAM_FILES
                       and not TEST_HELPER.search(p.name))
    bad = 0
    for path in files:
        for number, name in findings_in(path):
            print(f"{path.relative_to(root)}:{number}: direct host call {name}; use the host call seam "
                  f"(platform/dos/host_calls.h)")
            bad += 1
    if bad:
        print(f"check_host_calls: {bad} direct host call(s) in {len(files)} files")
        return 1
    print(f"check_host_calls: {len(files)} files, no direct host calls")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
