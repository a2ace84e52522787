#!/usr/bin/env python3
"""Update and check as the count of entries grows: time and peak memory per entry.

Builds, from nothing but empty files:

  F1K    1,000 files in one folder
  F100K  100,000 files in one folder
  F1M    1,000,000 files in one folder
  T1M    1,000,000 files in 100,000 folders (10 a folder, 100 top folders)

and times `zekwin-cli update --quick` and `check --quick` on each (process
start included, the median of --rounds rounds), with the peak resident
memory of the process (getrusage of the child). Each row prints the time
per entry in microseconds and the peak memory per entry in bytes, the
latter less the peak of the same command on an empty drive (the program's
own fixed memory), beside the goals: no step in the time per entry as the
count grows (a row within 1.5 of the figure of the first row that runs ten
times as long as the empty drive is called flat; the 1,000-file row is
mostly the program's start) and under 200 bytes per entry. Not part of CI.

    bench/scale_bench.py [--cli build/cli/zekwin-cli] [--rounds 3] [--work DIR]
                         [--scale 1.0] [--keep]

--scale shrinks every tree (0.1: a tenth of the files and folders) for a
quick look; the trees stay in --work between runs when it is given.
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time


def build_flat(root, files):
    os.makedirs(root, exist_ok=True)
    for i in range(files):
        os.close(os.open(os.path.join(root, f"F{i:07d}.DAT"), os.O_CREAT | os.O_WRONLY, 0o644))


def build_tree(root, files, folders):
    tops = 100
    per = max(1, files // folders)
    for d in range(folders):
        path = os.path.join(root, f"T{d % tops:02d}", f"S{d // tops:04d}")
        os.makedirs(path, exist_ok=True)
        for i in range(per):
            os.close(os.open(os.path.join(path, f"F{i:02d}.DAT"), os.O_CREAT | os.O_WRONLY, 0o644))


def run_measured(command):
    """Seconds and the peak resident bytes of one child process."""
    start = time.perf_counter()
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(process.pid, 0)
    elapsed = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) not in (0, 1):
        print(f"note: {' '.join(command)} ended with {os.waitstatus_to_exitcode(status)}", file=sys.stderr)
    return elapsed, usage.ru_maxrss * 1024


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    top = os.path.dirname(here)
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--cli", default=os.path.join(top, "build/cli/zekwin-cli"))
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--work", help="directory for the trees (default: a new one under $TMPDIR)")
    parser.add_argument("--scale", type=float, default=1.0)
    parser.add_argument("--keep", action="store_true", help="keep the trees")
    args = parser.parse_args()
    if not os.access(args.cli, os.X_OK):
        sys.exit(f"scale_bench.py: {args.cli} is missing (build first)")

    work = args.work or tempfile.mkdtemp(prefix="zekwin-scale-")
    os.makedirs(work, exist_ok=True)
    trees = [
        ("1 thousand files, one folder", "f1k", lambda p: build_flat(p, max(10, int(1000 * args.scale))),
         max(10, int(1000 * args.scale))),
        ("100 thousand files, one folder", "f100k", lambda p: build_flat(p, max(100, int(100000 * args.scale))),
         max(100, int(100000 * args.scale))),
        ("1 million files, one folder", "f1m", lambda p: build_flat(p, max(1000, int(1000000 * args.scale))),
         max(1000, int(1000000 * args.scale))),
        ("1 million files, 100 thousand folders", "t1m",
         lambda p: build_tree(p, max(1000, int(1000000 * args.scale)), max(100, int(100000 * args.scale))),
         max(1000, int(1000000 * args.scale)) + max(100, int(100000 * args.scale)) + 100),
    ]
    empty = os.path.join(work, "empty")
    os.makedirs(empty, exist_ok=True)
    for title, name, build, _ in trees:
        path = os.path.join(work, name)
        if not os.path.isdir(path):
            print(f"building {title} ...", file=sys.stderr)
            build(path)

    prefix = os.path.join(work, "prefix")
    shutil.rmtree(prefix, ignore_errors=True)
    subprocess.run([args.cli, "--prefix", prefix, "viruses"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    letters = {"empty": "e", "f1k": "k", "f100k": "l", "f1m": "m", "t1m": "t"}
    for name, letter in letters.items():
        os.symlink(os.path.join(work, name), os.path.join(prefix, "dosdevices", f"{letter}:"))

    def commands(name):
        control = f"C:\\{name.upper()}.ZEK"
        update = [args.cli, "--prefix", prefix, "update", "--quick", "--control", control, "--masks", "*.*",
                  f"{letters[name].upper()}:\\"]
        check = [args.cli, "--prefix", prefix, "check", "--quick", "--control", control]
        return update, check

    results = {}
    for name in ["empty"] + [t[1] for t in trees]:
        update, check = commands(name)
        times = {"update": [], "check": []}
        peaks = {"update": [], "check": []}
        for r in range(args.rounds):
            for job, command in (("update", update), ("check", check)):
                seconds, peak = run_measured(command)
                times[job].append(seconds)
                peaks[job].append(peak)
        results[name] = {job: (statistics.median(times[job]), max(peaks[job])) for job in times}
        print(f"  {name} done", file=sys.stderr)

    load = os.getloadavg()
    print(f"\nmedians of {args.rounds} rounds, process start included; load {load[0]:.1f} {load[1]:.1f} {load[2]:.1f}\n")
    header = f"{'tree':<40} {'job':<7} {'entries':>9} {'seconds':>8} {'us/entry':>9} {'peak MB':>8} {'B/entry':>8}  goals"
    print(header)
    for job in ("update", "check"):
        first = None
        for title, name, _, entries in trees:
            seconds, peak = results[name][job]
            base_seconds, base_peak = results["empty"][job]
            per_entry = (seconds - base_seconds) / entries * 1e6
            bytes_per = max(0, peak - base_peak) / entries
            if first is None and seconds >= 10 * base_seconds:
                first = per_entry
            flat = "(start-up)" if first is None else "flat" if per_entry <= 1.5 * first else "STEP"
            marks = flat + ", " + ("met" if bytes_per < 200 else "NOT MET")
            print(f"{title:<40} {job:<7} {entries:>9} {seconds:8.3f} {per_entry:9.2f} {peak / 1e6:8.1f} "
                  f"{bytes_per:8.0f}  {marks}")
    print(f"\nempty drive: update {results['empty']['update'][0] * 1000:.1f} ms, "
          f"{results['empty']['update'][1] / 1e6:.1f} MB; check {results['empty']['check'][0] * 1000:.1f} ms, "
          f"{results['empty']['check'][1] / 1e6:.1f} MB (subtracted above)")
    if not args.keep and not args.work:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
