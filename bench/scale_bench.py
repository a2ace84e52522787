#!/usr/bin/env python3
"""Update and check as the count of entries grows: time and peak memory per entry.

Builds, from nothing but empty files:

  F1K    1,000 files in one folder
  F100K  100,000 files in one folder
  F1M    1,000,000 files in one folder
  T1M    1,000,000 files in 100,000 folders (10 a folder, 100 top folders)

and times `zekwin-cli update --quick` and `check --quick` on each (process
start included, the median of --rounds rounds), with the peak resident
memory of the process (as GNU time reports it). Each row prints the time
per entry in microseconds and the peak memory per entry in bytes, the
latter less the peak of the same command on an empty drive (the program's
own fixed memory), beside the goals: no step in the time per entry as the
count grows (a row within 1.5 of the figure of the first row that runs ten
times as long as the empty drive is called flat; the 1,000-file row is
mostly the program's start) and under 200 bytes per entry. Not part of CI.

With --baseline the same rounds run another build of the program too,
each command of a round by both programs one after the other (in turns
which goes first), each with a prefix of its own; a table for each, the
ratio of the times beside the program's, and whether both wrote the same
control files byte for byte.

    bench/scale_bench.py [--cli build/cli/zekwin-cli] [--baseline OTHER-CLI]
                         [--rounds 3] [--work DIR] [--scale 1.0] [--keep]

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


TIME = "/usr/bin/time"


def run_measured(command):
    """Seconds and the peak resident bytes of one child process.

    A child forked from this script starts with the script's own pages,
    and its peak counts them (about 15 MB): the program is started by GNU
    time, a small process, and its peak is time's figure for it.
    """
    with tempfile.NamedTemporaryFile("r", prefix="zekwin-scale-rss-") as figure:
        launcher = [TIME, "-f", "%M", "-o", figure.name] if os.access(TIME, os.X_OK) else []
        start = time.perf_counter()
        process = subprocess.Popen(launcher + command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        _, status, usage = os.wait4(process.pid, 0)
        elapsed = time.perf_counter() - start
        code = os.waitstatus_to_exitcode(status)
        if code not in (0, 1):
            print(f"note: {' '.join(command)} ended with {code}", file=sys.stderr)
        if not launcher:
            return elapsed, usage.ru_maxrss * 1024
        text = figure.read().strip().splitlines()
        # time writes "Command exited with non-zero status N" before the figure.
        return elapsed, int(text[-1]) * 1024


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    top = os.path.dirname(here)
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--cli", default=os.path.join(top, "build/cli/zekwin-cli"))
    parser.add_argument("--baseline", help="another zekwin-cli, run in the same rounds")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--work", help="directory for the trees (default: a new one under $TMPDIR)")
    parser.add_argument("--scale", type=float, default=1.0)
    parser.add_argument("--keep", action="store_true", help="keep the trees")
    args = parser.parse_args()
    for cli in [args.cli] + ([args.baseline] if args.baseline else []):
        if not os.access(cli, os.X_OK):
            sys.exit(f"scale_bench.py: {cli} is missing (build first)")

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

    letters = {"empty": "e", "f1k": "k", "f100k": "l", "f1m": "m", "t1m": "t"}
    programs = [("program", args.cli)] + ([("baseline", args.baseline)] if args.baseline else [])
    prefixes = {}
    for label, cli in programs:
        prefix = os.path.join(work, "prefix" if label == "program" else "prefix-baseline")
        shutil.rmtree(prefix, ignore_errors=True)
        subprocess.run([cli, "--prefix", prefix, "viruses"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for name, letter in letters.items():
            os.symlink(os.path.join(work, name), os.path.join(prefix, "dosdevices", f"{letter}:"))
        prefixes[label] = prefix

    def commands(cli, prefix, name):
        control = f"C:\\{name.upper()}.ZEK"
        update = [cli, "--prefix", prefix, "update", "--quick", "--control", control, "--masks", "*.*",
                  f"{letters[name].upper()}:\\"]
        check = [cli, "--prefix", prefix, "check", "--quick", "--control", control]
        return update, check

    results = {label: {} for label, _ in programs}
    same_files = True
    for name in ["empty"] + [t[1] for t in trees]:
        times = {label: {"update": [], "check": []} for label, _ in programs}
        peaks = {label: {"update": [], "check": []} for label, _ in programs}
        for r in range(args.rounds):
            for job in ("update", "check"):
                turn = programs if r % 2 == 0 else list(reversed(programs))
                for label, cli in turn:
                    update, check = commands(cli, prefixes[label], name)
                    seconds, peak = run_measured(update if job == "update" else check)
                    times[label][job].append(seconds)
                    peaks[label][job].append(peak)
        for label, _ in programs:
            results[label][name] = {
                job: (statistics.median(times[label][job]), max(peaks[label][job])) for job in times[label]
            }
        if args.baseline:
            files = [os.path.join(prefixes[label], "drive_c", f"{name.upper()}.ZEK") for label, _ in programs]
            with open(files[0], "rb") as a, open(files[1], "rb") as b:
                if a.read() != b.read():
                    same_files = False
                    print(f"note: the control files of {name} differ", file=sys.stderr)
        print(f"  {name} done", file=sys.stderr)

    load = os.getloadavg()
    print(f"\nmedians of {args.rounds} rounds, process start included; load {load[0]:.1f} {load[1]:.1f} {load[2]:.1f}")
    for label, cli in programs:
        print(f"\n{label}: {cli}\n")
        header = (f"{'tree':<40} {'job':<7} {'entries':>9} {'seconds':>8} {'us/entry':>9} {'peak MB':>8} "
                  f"{'B/entry':>8}  goals")
        if args.baseline and label == "program":
            header += ", time / baseline"
        print(header)
        for job in ("update", "check"):
            first = None
            for title, name, _, entries in trees:
                seconds, peak = results[label][name][job]
                base_seconds, base_peak = results[label]["empty"][job]
                per_entry = (seconds - base_seconds) / entries * 1e6
                bytes_per = max(0, peak - base_peak) / entries
                if first is None and seconds >= 10 * base_seconds:
                    first = per_entry
                flat = "(start-up)" if first is None else "flat" if per_entry <= 1.5 * first else "STEP"
                marks = flat + ", " + ("met" if bytes_per < 200 else "NOT MET")
                if args.baseline and label == "program":
                    marks += f", {seconds / results['baseline'][name][job][0]:.2f}"
                print(f"{title:<40} {job:<7} {entries:>9} {seconds:8.3f} {per_entry:9.2f} {peak / 1e6:8.1f} "
                      f"{bytes_per:8.0f}  {marks}")
        empty = results[label]["empty"]
        print(f"\nempty drive: update {empty['update'][0] * 1000:.1f} ms, {empty['update'][1] / 1e6:.1f} MB; "
              f"check {empty['check'][0] * 1000:.1f} ms, {empty['check'][1] / 1e6:.1f} MB (subtracted above)")
    if args.baseline:
        print("\ncontrol files: " + ("the same byte for byte" if same_files else "DIFFERENT"))
    if not args.keep and not args.work:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
