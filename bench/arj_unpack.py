#!/usr/bin/env python3
"""Unpacking an ARJ archive, as a user runs it, against Debian's arj.

Builds one file of 10 MB from a fixed seed (text of a small vocabulary and
random bytes in turn, so that it packs to about 60 %), packs it with
`arj a -m1` (and, for a baseline of the search alone, `arj a -m0`), and
times, process start included, as the median of several rounds:

  zekwin-cli search --complete --masks *.* of the method-1 archive (the
  collection command, the archive as its FILE: every entry unpacked, its
  CRC checked and its bytes searched)
  the same of the stored (method 0) archive: the search without the decoder
  arj p of the method-1 archive to /dev/null (unpacks to standard output)
  arj e of the method-1 archive into a scratch folder (unpacks to a file)

and prints the ratio of zekwin-cli on the method-1 archive to each of the
two arj commands. Not part of CI.

    bench/arj_unpack.py [--cli build/cli/zekwin-cli] [--rounds 7] [--megabytes 10]
"""

import argparse
import os
import random
import shutil
import statistics
import subprocess
import tempfile

from archive_search import timed  # the same timing of a whole process

SEED = 20270105
WORDS = [b"search ", b"drive ", b"archive ", b"control ", b"file ", b"the ", b"virus ", b"check ", b"DOS ",
         b"entry\r\n", b"of ", b"a ", b"window "]


def content(rng, size):
    out = bytearray()
    while len(out) < size:
        for _ in range(rng.randint(200, 2000)):
            out += rng.choice(WORDS)
        out += rng.randbytes(rng.randint(1000, 8000))
    return bytes(out[:size])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cli", default="build/cli/zekwin-cli")
    parser.add_argument("--rounds", type=int, default=7)
    parser.add_argument("--megabytes", type=int, default=10)
    args = parser.parse_args()
    cli = os.path.abspath(args.cli)
    work = tempfile.mkdtemp(prefix="zekwin-arj-bench-")
    try:
        source = os.path.join(work, "source")
        os.makedirs(source)
        with open(os.path.join(source, "GAMEDATA.BIN"), "wb") as f:
            f.write(content(random.Random(SEED), args.megabytes * 1000 * 1000))
        packed = os.path.join(work, "m1.arj")
        stored = os.path.join(work, "m0.arj")
        for method, archive in (("1", packed), ("0", stored)):
            subprocess.run(["arj", "a", "-m" + method, "-y", archive, "GAMEDATA.BIN"], cwd=source,
                           stdout=subprocess.DEVNULL, check=True)
        out = os.path.join(work, "out")
        os.makedirs(out)
        prefix = os.path.join(work, "prefix")
        base = [cli, "--prefix", prefix]
        subprocess.run(base + ["viruses"], stdout=subprocess.DEVNULL, check=True)
        search = base + ["search", "--quiet", "--no-summary", "--complete", "--masks", "*.*"]
        commands = {
            "zekwin-cli, method 1": search + [packed],
            "zekwin-cli, method 0": search + [stored],
            "arj p > /dev/null": ["sh", "-c", 'exec arj p "$1" > /dev/null', "sh", packed],
            "arj e": ["arj", "e", "-y", packed, out + "/"],
        }
        times = {name: [] for name in commands}
        for _ in range(args.rounds):
            for name, command in commands.items():
                elapsed, code = timed(command)
                if code not in (0, 1):
                    raise SystemExit(f"{name} failed with status {code}: {' '.join(command)}")
                times[name].append(elapsed)
        medians = {name: statistics.median(t) for name, t in times.items()}
        ratio = os.path.getsize(packed) / (args.megabytes * 1000 * 1000)
        print(f"medians of {args.rounds} rounds, {args.megabytes} MB packed to {ratio:.0%} by arj -m1"
              " (seconds, process start included)")
        for name, median in medians.items():
            print(f"  {name:24} {median:8.3f}")
        ours = medians["zekwin-cli, method 1"]
        print(f"  ratio to arj p             {ours / medians['arj p > /dev/null']:8.2f}")
        print(f"  ratio to arj e             {ours / medians['arj e']:8.2f}")
        print(f"  decoder's share            {(ours - medians['zekwin-cli, method 0']) / ours:8.0%}"
              "   (method 1 against the stored archive)")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
