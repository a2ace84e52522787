#!/usr/bin/env python3
"""Searching inside archives, as a user runs it, against unpacking them.

Builds 1,000 ZIP archives of DOS-sized programs from a fixed seed (1 to 6
programs each, 2 to 64 KB of random bytes, deflated) and times, process
start included, as the median of several rounds:

  zekwin-cli search --complete --masks *.* of the archives
  unzip -p of every archive to /dev/null (one unzip per archive, in a
  shell loop: the whole programs a user would run)

The archives are searched through one drive: a stored (uncompressed) ZIP
that holds the 1,000 archives, whose entries open as directories; with
the collection command's --recursive DIR they are searched in place
instead (--recursive is used when zekwin-cli has it). Prints the ratio
beside its goal (at most 1.5). Not part of CI.

    bench/archive_search.py [--cli build/cli/zekwin-cli] [--rounds 5]
"""

import argparse
import os
import random
import shutil
import statistics
import subprocess
import tempfile
import time
import zipfile

SEED = 20270105
EXTENSIONS = ["EXE", "COM", "OVL", "DRV"]


def build(root, rng, count):
    folder = os.path.join(root, "archives")
    os.makedirs(folder)
    for i in range(count):
        with zipfile.ZipFile(os.path.join(folder, "GAME%04d.ZIP" % i), "w", zipfile.ZIP_DEFLATED) as z:
            for k in range(rng.randint(1, 6)):
                # Programs compress a little: random bytes with runs in them.
                size = rng.randint(2048, 65536)
                body = bytearray(rng.randbytes(size))
                for _ in range(size // 512):
                    at = rng.randrange(size)
                    body[at:at + 64] = bytes(min(64, size - at))
                z.writestr("PROG%d.%s" % (k, rng.choice(EXTENSIONS)), bytes(body))
    outer = os.path.join(root, "all.zip")
    with zipfile.ZipFile(outer, "w", zipfile.ZIP_STORED) as z:
        for name in sorted(os.listdir(folder)):
            z.write(os.path.join(folder, name), name)
    return folder, outer


def timed(command, **kwargs):
    start = time.perf_counter()
    result = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, **kwargs)
    elapsed = time.perf_counter() - start
    return elapsed, result.returncode


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cli", default="build/cli/zekwin-cli")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--count", type=int, default=1000)
    args = parser.parse_args()
    cli = os.path.abspath(args.cli)
    work = tempfile.mkdtemp(prefix="zekwin-archive-bench-")
    try:
        folder, outer = build(work, random.Random(SEED), args.count)
        prefix = os.path.join(work, "prefix")
        base = [cli, "--prefix", prefix]
        subprocess.run(base + ["viruses"], stdout=subprocess.DEVNULL, check=True)
        helptext = subprocess.run(base + ["help", "search"], capture_output=True, text=True).stdout
        if "--recursive" in helptext:
            ours = base + ["search", "--quiet", "--complete", "--masks", "*.*", "--recursive", folder]
        else:
            subprocess.run(base + ["drives", "add", "Z:", outer], check=True)
            ours = base + ["search", "--quiet", "--complete", "--masks", "*.*", "Z:\\"]
        theirs = ["sh", "-c", 'for f in "$1"/*.ZIP; do unzip -p "$f"; done > /dev/null', "sh", folder]
        times = {"zekwin-cli": [], "unzip -p": []}
        for _ in range(args.rounds):
            for name, command in (("zekwin-cli", ours), ("unzip -p", theirs)):
                elapsed, code = timed(command)
                if code not in (0, 1):
                    raise SystemExit(f"{name} failed with status {code}: {' '.join(command)}")
                times[name].append(elapsed)
        ours_median = statistics.median(times["zekwin-cli"])
        theirs_median = statistics.median(times["unzip -p"])
        print(f"medians of {args.rounds} rounds, {args.count} archives (seconds, process start included)")
        print(f"  zekwin-cli search          {ours_median:8.3f}   ({'--recursive' if '--recursive' in ours else 'one drive of the archives'})")
        print(f"  unzip -p > /dev/null       {theirs_median:8.3f}")
        print(f"  ratio                      {ours_median / theirs_median:8.2f}   goal <= 1.5")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
