#!/usr/bin/env python3
"""The whole program as a user runs it, against the least its jobs need.

Builds two trees from a fixed seed and times zekwin-cli on them, process
start included, as the median of several rounds (each round runs every
measurement once, so that the machine's load falls on all of them alike):

  S  2,000 files of random sizes (about 168 MB, the largest 4 MB) in 40
     directories, and 500 signatures of 1 to 3 literal runs of 4 to 12
     bytes with 1-2 byte wildcards between them (a few files hold one);
  W  100,000 files of 64 to 575 bytes in 4,400 directories;
  P  20,000 small programs (.COM and .EXE of 64 bytes to 8 KB) in 200
     directories, for the quick search of many small files;
  E  an empty directory: the fixed cost of a run, a search of it less
     `zekwin-cli --version` (the process, its libraries and its options),
     as the median of --empty-rounds rounds (100).

Baselines of the same round (bench/whole_program_baselines.cpp): reading
every file once in 64 KB reads (warm, and cold after posix_fadvise), the
bare quick loop (open, read of the head, read of the tail, close), a walk
with one lstat per entry, the same with one getxattr per entry, and writing
and syncing a file of the control file's size. The Initialize row is
build/bench/initialize_bench's (3,000 changed lines, its own timing). Where installed (bench/install_peers.sh), the peers on the same trees
and rules: yara -r (default threads and -p 1), clamscan with an equivalent
.ndb, aide --init / --check (size, mtime, permissions; crc32 for the rows
with check values). A missing peer's rows are left out with a note.

It prints each ratio beside its goal, and the machine's load (uptime) at
the start and at the end. Not part of CI.

    bench/whole_program.py [--cli build/cli/zekwin-cli] [--before OLD_CLI]
                           [--baselines build/bench/whole_program_baselines]
                           [--rounds 7] [--empty-rounds 100] [--work DIR]
                           [--scale 1.0] [--initialize build/bench/initialize_bench]
                           [--report-only]

The run's report (the summary on standard error, and the host names of the
JSON lines) is timed in pairs of the same round: a search of S and a check
of W with --format json and the summary, against the same with
--no-summary and --format tsv; --report-only times just those pairs.

--before: an older zekwin-cli to pair with (today's main; the one-thread rows
are compared with it; the binaries of a job run back to back in each round,
and those rows also print the median of the round-by-round ratios, which
the load of a shared machine moves less than a ratio of two medians). --scale shrinks the trees for a quick look.

--against OLD_CLI [--limit 1.03]: only zekwin-cli's own jobs, paired with
another build: every job of the table (default threads and
ZEKWIN_THREADS=1) and the search of the empty drive, run by both binaries
back to back in each round, which of the two goes first swapped every
other round. Each binary has a prefix of its own (made by itself) and so
its own control file; the trees are shared. It prints per job the medians,
new/old of the medians, the median of the round-by-round ratios and the
CPU time's ratio, with the limit beside them.
"""

import argparse
import os
import random
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

SEED = 20261225
EXTENSIONS = ["EXE", "COM", "DLL", "SYS", "BIN", "OVL", "DRV", "DAT"]


# ---- Trees and rules -------------------------------------------------------------------

def make_signatures(rng, count=500):
    """Each: a list of literal runs (bytes) and the wildcard pairs between them."""
    signatures = []
    for _ in range(count):
        runs = [rng.randbytes(rng.randint(4, 12)) for _ in range(rng.randint(1, 3))]
        gaps = [rng.randint(1, 2) for _ in range(len(runs) - 1)]
        signatures.append((runs, gaps))
    return signatures


def planted(signature):
    runs, gaps = signature
    out = bytearray(runs[0])
    for gap, run in zip(gaps, runs[1:]):
        out += b"\x00" * gap + run
    return bytes(out)


def vnl_text(signatures):
    lines = [";whole-program benchmark"]
    for i, (runs, gaps) in enumerate(signatures):
        hexes = runs[0].hex().upper()
        for gap, run in zip(gaps, runs[1:]):
            hexes += "??" * gap + run.hex().upper()
        lines += [f"Bench{i:03d}", "benchmark signature", hexes]
    return "\r\n".join(lines) + "\r\n"


def yara_rules(signatures):
    out = []
    for i, (runs, gaps) in enumerate(signatures):
        parts = [" ".join(f"{b:02X}" for b in runs[0])]
        for run in runs[1:]:
            parts.append("[1-]")  # a gap of one byte or more, as the virus ID file's wildcards
            parts.append(" ".join(f"{b:02X}" for b in run))
        out.append(f"rule Bench{i:03d} {{ strings: $a = {{ {' '.join(parts)} }} condition: $a }}")
    return "\n".join(out) + "\n"


def clamav_ndb(signatures):
    out = []
    for i, (runs, gaps) in enumerate(signatures):
        body = runs[0].hex()
        for run in runs[1:]:
            body += "{1-}" + run.hex()
        out.append(f"Bench{i:03d}:0:*:{body}")
    return "\n".join(out) + "\n"


def build_tree_s(root, rng, signatures, scale):
    files = max(40, int(2000 * scale))
    sizes = [64 + int((4 * 1024 * 1024 - 64) * rng.random() ** 48) for _ in range(files)]
    sizes[rng.randrange(files)] = 4 * 1024 * 1024
    for d in range(40):
        os.makedirs(os.path.join(root, f"DIR{d:02d}"), exist_ok=True)
    for i, size in enumerate(sizes):
        data = bytearray(rng.randbytes(size))
        if i % 100 == 7:  # a few files hold a signature
            sig = planted(signatures[rng.randrange(len(signatures))])
            at = rng.randrange(max(1, size - len(sig)))
            data[at:at + len(sig)] = sig[: max(0, size - at)]
        path = os.path.join(root, f"DIR{i % 40:02d}", f"F{i:04d}.{EXTENSIONS[i % len(EXTENSIONS)]}")
        with open(path, "wb") as f:
            f.write(data)
    return sum(sizes)


def build_tree_p(root, rng, scale):
    files = max(200, int(20000 * scale))
    for i in range(files):
        directory = os.path.join(root, f"D{i % 200:03d}")
        os.makedirs(directory, exist_ok=True)
        size = 64 + int((8192 - 64) * rng.random() ** 2)
        with open(os.path.join(directory, f"P{i:05d}.{'COM' if i % 2 else 'EXE'}"), "wb") as f:
            f.write(rng.randbytes(size))
    return files


def build_tree_w(root, rng, scale):
    files = max(100, int(100000 * scale))
    directories = max(44, int(4400 * scale))
    tops = 44
    paths = []
    for d in range(directories):
        path = os.path.join(root, f"T{d % tops:02d}", f"S{d // tops:03d}")
        os.makedirs(path, exist_ok=True)
        paths.append(path)
    for i in range(files):
        size = rng.randint(64, 575)
        with open(os.path.join(paths[i % directories], f"F{i:05d}.{EXTENSIONS[i % len(EXTENSIONS)]}"), "wb") as f:
            f.write(rng.randbytes(size))
    return files


# ---- Timing ----------------------------------------------------------------------------

def run_timed(command, env=None):
    """Wall time, and the CPU time (user and system) the command used."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env, check=False)
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return wall, (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)


class Measurements:
    """Named measurements, run once per round each, in a fixed order."""

    def __init__(self):
        self.order = []
        self.setup = {}
        self.commands = {}
        self.times = {}
        self.cpu = {}

    def add(self, name, command, env=None, setup=None):
        self.order.append(name)
        self.commands[name] = (command, env)
        self.setup[name] = setup
        self.times[name] = []
        self.cpu[name] = []

    def run(self, rounds, swap_pairs=False, quiet=False):
        """swap_pairs: every other round runs each pair of measurements the
        other way round (the order holds pairs only), so that neither of a
        pair always runs first."""
        for r in range(rounds):
            order = list(self.order)
            if swap_pairs and r % 2 == 1:
                for i in range(0, len(order) - 1, 2):
                    order[i], order[i + 1] = order[i + 1], order[i]
            for name in order:
                if self.setup[name] is not None:
                    self.setup[name]()
                command, env = self.commands[name]
                wall, cpu = run_timed(command, env)
                self.times[name].append(wall)
                self.cpu[name].append(cpu)
            if not quiet:
                print(f"  round {r + 1} of {rounds} done", file=sys.stderr)

    def median(self, name):
        values = self.times.get(name)
        return statistics.median(values) if values else None

    def cpu_median(self, name):
        values = self.cpu.get(name)
        return statistics.median(values) if values else None

    def round_ratio(self, a, b):
        """The median of the ratios a/b taken round by round."""
        pairs = list(zip(self.times.get(a, []), self.times.get(b, [])))
        return statistics.median(x / y for x, y in pairs if y > 0) if pairs else None


def env_with(**extra):
    env = dict(os.environ)
    env.update({k: str(v) for k, v in extra.items()})
    return env


# ---- zekwin-cli's jobs ------------------------------------------------------------------

def zekwin_jobs(vnl, control, evict_s):
    """The jobs of the table: name, zekwin-cli's words, what runs before each."""
    return [
        ("search complete S warm", ["search", "--complete", *vnl, "S:\\"], None),
        ("search complete S cold", ["search", "--complete", *vnl, "S:\\"], evict_s),
        ("search quick S", ["search", "--quick", *vnl, "S:\\"], None),
        ("search quick P", ["search", "--quick", *vnl, "P:\\"], None),
        ("update quick W", ["update", "--quick", *control, "W:\\"], None),
        ("check quick W", ["check", "--quick", "--control", "C:\\BENCH.ZEK"], None),
        ("update complete W", ["update", "--complete", *control, "W:\\"], None),
        ("check complete W", ["check", "--complete", "--control", "C:\\BENCH.ZEK"], None),
    ]


# ---- Two builds paired -----------------------------------------------------------------

def run_against(args, work, old_prefix, new_prefix, tree_s, vnl, control):
    """Every zekwin-cli job of the table, the new build (--cli) against
    another (--against), back to back in every round."""
    evict_s = None  # the cold row needs the baselines' evict (it is left out without them)
    if os.access(args.baselines, os.X_OK):
        evict_s = lambda: subprocess.run([args.baselines, "evict", tree_s], stdout=subprocess.DEVNULL)
    builds = [("new", args.cli, new_prefix), ("old", args.against, old_prefix)]
    for _, cli, prefix in builds:  # each build's own control file to check
        subprocess.run([cli, "--prefix", prefix, "update", "--complete", *control, "W:\\"],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    jobs = [job for job in zekwin_jobs(vnl, control, evict_s) if job[2] is not None or "cold" not in job[0]]
    m = Measurements()
    for threads in [None, "1"]:
        env = env_with(ZEKWIN_THREADS=threads) if threads else None
        suffix = ", 1 thread" if threads else ""
        for job, words, setup in jobs:
            for label, cli, prefix in builds:
                m.add(f"{job}{suffix} [{label}]", [cli, "--prefix", prefix] + words, env, setup)
    empty = Measurements()
    for label, cli, prefix in builds:
        empty.add(f"search empty E [{label}]", [cli, "--prefix", prefix, "search", "--quick", *vnl, "E:\\"])

    load_before = os.getloadavg()
    print(f"timing the empty drive, {args.empty_rounds} rounds ...", file=sys.stderr)
    empty.run(args.empty_rounds, swap_pairs=True, quiet=True)
    print(f"timing, {args.rounds} rounds ...", file=sys.stderr)
    m.run(args.rounds, swap_pairs=True)
    load_after = os.getloadavg()

    print(f"\nnew {args.cli}\nold {args.against}")
    print(f"load (uptime) {load_before[0]:.1f} {load_before[1]:.1f} {load_before[2]:.1f} at the start, "
          f"{load_after[0]:.1f} {load_after[1]:.1f} {load_after[2]:.1f} at the end")
    print(f"medians of {args.rounds} rounds ({args.empty_rounds} for the empty drive), seconds, "
          f"process start included; new/old within {args.limit:.2f}\n")
    rows = [(job + suffix, m) for suffix in ["", ", 1 thread"] for job, _, _ in jobs]
    rows.append(("search empty E", empty))
    width = max(len(name) for name, _ in rows)
    print(f"{'job':<{width}}  {'new':>7}  {'old':>7}  {'new/old':>7}  {'by round':>8}  {'CPU':>5}  limit")
    for name, measurements in rows:
        new, old = f"{name} [new]", f"{name} [old]"
        tn, to = measurements.median(new), measurements.median(old)
        q = tn / to
        rr = measurements.round_ratio(new, old)
        cn, co = measurements.cpu_median(new), measurements.cpu_median(old)
        cpu = f"{cn / co:5.2f}" if co else "    -"
        verdict = "within" if q <= args.limit else "SLOWER"
        print(f"{name:<{width}}  {tn:7.3f}  {to:7.3f}  {q:7.3f}  {rr:8.3f}  {cpu}  {args.limit:.2f} {verdict}")


# ---- The benchmark ---------------------------------------------------------------------

def main():
    here = os.path.dirname(os.path.abspath(__file__))
    top = os.path.dirname(here)
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--cli", default=os.path.join(top, "build/cli/zekwin-cli"))
    parser.add_argument("--before", help="an older zekwin-cli to pair the one-thread rows with")
    parser.add_argument("--against", help="another zekwin-cli to pair every zekwin-cli job with (nothing else runs)")
    parser.add_argument("--limit", type=float, default=1.03, help="the ratio new/old --against holds to (1.03)")
    parser.add_argument("--baselines", default=os.path.join(top, "build/bench/whole_program_baselines"))
    parser.add_argument("--rounds", type=int, default=7)
    parser.add_argument("--empty-rounds", type=int, default=100)
    parser.add_argument("--initialize", default=os.path.join(top, "build/bench/initialize_bench"),
                        help="the Initialize benchmark (its row is left out when it is missing)")
    parser.add_argument("--work", help="directory for the trees (default: a new one under $TMPDIR)")
    parser.add_argument("--scale", type=float, default=1.0)
    parser.add_argument("--keep", action="store_true", help="keep the trees")
    parser.add_argument("--report-only", action="store_true",
                        help="time only the pairs with and without the summary and the host names")
    args = parser.parse_args()

    needed = [args.cli] + ([args.against] if args.against else [args.baselines])
    for tool in needed + ([args.before] if args.before else []):
        if not os.access(tool, os.X_OK):
            sys.exit(f"whole_program.py: {tool} is missing (build first)")
    work = args.work or tempfile.mkdtemp(prefix="zekwin-whole-")
    os.makedirs(work, exist_ok=True)
    rng = random.Random(SEED)
    tree_s = os.path.join(work, "s")
    tree_w = os.path.join(work, "w")
    tree_p = os.path.join(work, "p")
    tree_e = os.path.join(work, "e")
    signatures = make_signatures(rng)
    print(f"building the trees in {work} ...", file=sys.stderr)
    if not os.path.isdir(tree_s):
        os.makedirs(tree_s)
        build_tree_s(tree_s, rng, signatures, args.scale)
    if not os.path.isdir(tree_w):
        os.makedirs(tree_w)
        build_tree_w(tree_w, rng, args.scale)
    if not os.path.isdir(tree_p):
        os.makedirs(tree_p)
        build_tree_p(tree_p, random.Random(SEED + 1), args.scale)
    os.makedirs(tree_e, exist_ok=True)

    def make_prefix(cli, name):
        """A prefix made by cli itself, with the benchmark's drives and virus ID file."""
        prefix = os.path.join(work, name)
        shutil.rmtree(prefix, ignore_errors=True)
        subprocess.run([cli, "--prefix", prefix, "viruses"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for letter, tree in [("s", tree_s), ("w", tree_w), ("p", tree_p), ("e", tree_e)]:
            os.symlink(tree, os.path.join(prefix, "dosdevices", f"{letter}:"))
        with open(os.path.join(prefix, "drive_c", "ZEKWIN", "BENCH.VNL"), "w", newline="") as f:
            f.write(vnl_text(signatures))
        return prefix

    prefix = make_prefix(args.cli, "prefix")
    rules = os.path.join(work, "bench.yar")
    with open(rules, "w") as f:
        f.write(yara_rules(signatures))
    ndb = os.path.join(work, "bench.ndb")
    with open(ndb, "w") as f:
        f.write(clamav_ndb(signatures))
    control_host = os.path.join(prefix, "drive_c", "BENCH.ZEK")

    def zek(cli, *words):
        return [cli, "--prefix", prefix] + list(words)

    vnl = ["--vnl", "C:\\ZEKWIN\\BENCH.VNL", "--masks", "*.*"]
    control = ["--control", "C:\\BENCH.ZEK", "--masks", "*.*"]
    evict_s = lambda: subprocess.run([args.baselines, "evict", tree_s], stdout=subprocess.DEVNULL)

    if args.against:
        run_against(args, work, make_prefix(args.against, "prefix-against"), prefix, tree_s, vnl, control)
        if not args.keep and not args.work:
            shutil.rmtree(work, ignore_errors=True)
        return

    # A control file to check and to size the write baseline by.
    subprocess.run(zek(args.cli, "update", "--complete", *control, "W:\\"), stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    control_size = os.path.getsize(control_host) if os.path.exists(control_host) else 0

    m = Measurements()
    binaries = [("ours", args.cli, None), ("ours, 1 thread", args.cli, "1")]
    if args.before:
        binaries.append(("before", args.before, "1"))
    jobs = zekwin_jobs(vnl, control, evict_s)
    # The binaries of one job run back to back, so that the load of the
    # moment falls on the rows that are compared with each other alike.
    if args.report_only:
        jobs, binaries = [], []
    for job, words, setup in jobs:
        for label, cli, threads in binaries:
            env = env_with(ZEKWIN_THREADS=threads) if threads else None
            m.add(f"{job} [{label}]", zek(cli, *words), env, setup)
    # The report's pairs, back to back as well; W's control file is the
    # complete one of "update complete W" (or of the set-up above).
    report_jobs = [
        ("search complete S", ["search", "--complete", *vnl, "S:\\"]),
        ("check complete W", ["check", "--complete", "--control", "C:\\BENCH.ZEK"]),
    ]
    for job, words in report_jobs:
        m.add(f"{job} [summary, json]", zek(args.cli, "--format", "json", *words))
        m.add(f"{job} [no summary, tsv]", zek(args.cli, "--no-summary", "--format", "tsv", *words))
    if args.report_only:
        print(f"timing, {args.rounds} rounds ...", file=sys.stderr)
        m.run(args.rounds, swap_pairs=True)
        print(f"\nmedians of {args.rounds} rounds (seconds, process start included)\n")
        for job, _ in report_jobs:
            on, off = m.median(f"{job} [summary, json]"), m.median(f"{job} [no summary, tsv]")
            rr = m.round_ratio(f"{job} [summary, json]", f"{job} [no summary, tsv]")
            q = on / off
            con, coff = m.cpu_median(f"{job} [summary, json]"), m.cpu_median(f"{job} [no summary, tsv]")
            print(f"{job}: summary+json {on:.3f}  no summary+tsv {off:.3f}  ratio {q:.3f} (round by round {rr:.3f})"
                  f"  goal <= 1.02{'  met' if q <= 1.02 else '  NOT MET'};"
                  f" CPU time {con:.3f} / {coff:.3f} = {con / coff:.3f}")
        if not args.keep and not args.work:
            shutil.rmtree(work, ignore_errors=True)
        return
    m.add("read once S warm", [args.baselines, "read-once", tree_s])
    m.add("read once S cold", [args.baselines, "read-once", tree_s], setup=evict_s)
    m.add("quick loop S", [args.baselines, "quick-loop", tree_s])
    m.add("quick loop P", [args.baselines, "quick-loop", tree_p])
    m.add("stat walk W", [args.baselines, "stat-walk", tree_w])
    m.add("stat+xattr walk W", [args.baselines, "stat-xattr-walk", tree_w])
    m.add("write+fsync control size", [args.baselines, "write-fsync", os.path.join(work, "written"), str(control_size)])
    m.add("read once W", [args.baselines, "read-once", tree_w])

    notes = []
    yara = shutil.which("yara")
    if yara:
        m.add("yara S default threads", [yara, "-r", rules, tree_s])
        m.add("yara S -p 1", [yara, "-r", "-p", "1", rules, tree_s])
    else:
        notes.append("yara is not installed (bench/install_peers.sh): its rows are left out")
    clamscan = shutil.which("clamscan")
    if clamscan:
        m.add("clamscan S", [clamscan, "--no-summary", "-r", "-d", ndb, tree_s])
    else:
        notes.append("clamscan is not installed (bench/install_peers.sh): its row is left out")
    aide = shutil.which("aide")
    if aide:
        for name, checks in [("quick", "p+s+m"), ("complete", "p+s+m+crc32")]:
            db = os.path.join(work, f"aide-{name}.db")
            conf = os.path.join(work, f"aide-{name}.conf")
            with open(conf, "w") as f:
                f.write(f"database_in=file:{db}\ndatabase_out=file:{db}.new\n"
                        f"Bench = {checks}\n{tree_w} Bench\n")
            subprocess.run([aide, "-c", conf, "--init"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            if os.path.exists(db + ".new"):
                shutil.copy(db + ".new", db)
            m.add(f"aide init W {name}", [aide, "-c", conf, "--init"])
            m.add(f"aide check W {name}", [aide, "-c", conf, "--check"])
    else:
        notes.append("aide is not installed (bench/install_peers.sh): its rows are left out")

    load_before = os.getloadavg()
    # The fixed cost of a run: many short rounds of their own, the two
    # commands back to back in each.
    empty = Measurements()
    empty.add("search empty E", zek(args.cli, "search", "--quick", *vnl, "E:\\"))
    empty.add("--version", [args.cli, "--version"])
    if args.before:
        empty.add("search empty E [before]", zek(args.before, "search", "--quick", *vnl, "E:\\"))
    print(f"timing the empty drive, {args.empty_rounds} rounds ...", file=sys.stderr)
    empty.run(args.empty_rounds, quiet=True)

    print(f"timing, {args.rounds} rounds ...", file=sys.stderr)
    m.run(args.rounds)

    initialize = None
    if os.access(args.initialize, os.X_OK):
        print("timing Initialize ...", file=sys.stderr)
        text = subprocess.run([args.initialize, "3000"], capture_output=True, text=True,
                              env=env_with(QT_QPA_PLATFORM="offscreen")).stdout
        for line in text.splitlines():
            if "Initialize without asking" in line:
                initialize = float(line.split()[3])
    else:
        notes.append(f"{args.initialize} is missing: the Initialize row is left out")
    load_after = os.getloadavg()

    def ratio(a, b):
        ta, tb = m.median(a), m.median(b) if not isinstance(b, (list, tuple)) else sum(m.median(x) for x in b)
        return ta, tb, (ta / tb if ta is not None and tb else None)

    rows = [
        ("search --complete, S, warm / read once", "search complete S warm [ours]", "read once S warm", "<= 1.2"),
        ("search --complete, S, cold / read once cold", "search complete S cold [ours]", "read once S cold", "<= 1.1"),
        ("search --quick, S (2,000 files) / the bare quick loop", "search quick S [ours]", "quick loop S", "<= 1.5"),
        ("search --quick, P (20,000 programs) / the bare quick loop", "search quick P [ours]", "quick loop P",
         "<= 1.3"),
        ("update --quick, W / (stat+xattr walk + write and fsync)", "update quick W [ours]",
         ["stat+xattr walk W", "write+fsync control size"], "<= 1.2"),
        ("check --quick, W / stat+xattr walk", "check quick W [ours]", "stat+xattr walk W", "<= 1.2"),
        ("update --complete, W / read once", "update complete W [ours]", "read once W", "<= 1.5"),
        ("check --quick, W / lstat walk (for reference)", "check quick W [ours]", "stat walk W", ""),
    ]
    if yara:
        rows.append(("search --complete, S / yara, default threads", "search complete S warm [ours]",
                     "yara S default threads", "<= 0.5"))
        rows.append(("search --complete, S, 1 thread / yara -p 1", "search complete S warm [ours, 1 thread]",
                     "yara S -p 1", ""))
    if clamscan:
        rows.append(("search --complete, S / clamscan", "search complete S warm [ours]", "clamscan S", ""))
    if aide:
        rows += [
            ("update --quick, W / aide --init", "update quick W [ours]", "aide init W quick", "< 1"),
            ("check --quick, W / aide --check", "check quick W [ours]", "aide check W quick", "< 1"),
            ("update --complete, W / aide --init crc32", "update complete W [ours]", "aide init W complete", "< 1"),
            ("check --complete, W / aide --check crc32", "check complete W [ours]", "aide check W complete", "< 1"),
        ]
    for job, _ in report_jobs:
        rows.append((f"{job}: summary and host names / neither", f"{job} [summary, json]",
                     f"{job} [no summary, tsv]", "<= 1.02"))
    if args.before:
        for job in ["search complete S warm", "search complete S cold", "search quick S", "search quick P",
                    "update quick W", "check quick W", "update complete W", "check complete W"]:
            rows.append((f"{job}, ZEKWIN_THREADS=1 / before", f"{job} [ours, 1 thread]", f"{job} [before]",
                         "<= 1.05"))
        for job in ["search complete S warm", "search quick S", "search quick P", "update quick W", "check quick W",
                    "update complete W", "check complete W"]:
            rows.append((f"{job}, default threads / before", f"{job} [ours]", f"{job} [before]", ""))

    print(f"\nload (uptime) {load_before[0]:.1f} {load_before[1]:.1f} {load_before[2]:.1f} at the start, "
          f"{load_after[0]:.1f} {load_after[1]:.1f} {load_after[2]:.1f} at the end")
    search_empty, version = empty.median("search empty E"), empty.median("--version")
    fixed = (search_empty - version) * 1000
    print(f"\nthe fixed cost of a run, medians of {args.empty_rounds} rounds: search of an empty drive "
          f"{search_empty * 1000:.2f} ms, --version {version * 1000:.2f} ms: "
          f"{fixed:.2f} ms  goal <= 2 ms{'  met' if fixed <= 2 else '  NOT MET'}")
    if args.before:
        before = empty.median("search empty E [before]")
        print(f"  (before: search of an empty drive {before * 1000:.2f} ms, {(before - version) * 1000:.2f} ms "
              f"over --version)")
    if initialize is not None:
        print(f"Initialize without asking, 3,000 changed lines: {initialize:.2f} s  goal <= 1 s"
              f"{'  met' if initialize <= 1 else '  NOT MET'}")
    print(f"\nmedians of {args.rounds} rounds (seconds, process start included)\n")
    width = max(len(r[0]) for r in rows)
    print(f"{'ratio':<{width}}  {'ours':>8}  {'base':>8}  {'ratio':>6}  goal")
    for title, ours, base, goal in rows:
        ta, tb, q = ratio(ours, base)
        mark = ""
        if q is not None and goal:
            limit = float(goal.split()[-1])
            met = q < limit if goal.startswith("<") and not goal.startswith("<=") else q <= limit
            mark = "  met" if met else "  NOT MET"
        qs = f"{q:6.2f}" if q is not None else "     -"
        paired = ""
        if title.endswith("/ before") or title.endswith("/ neither"):
            rr = m.round_ratio(ours, base)
            paired = f"  (round by round: {rr:.2f})" if rr is not None else ""
        print(f"{title:<{width}}  {ta:8.3f}  {tb:8.3f}  {qs}  {goal}{mark}{paired}")
    print("\nall measurements:")
    for name in m.order:
        print(f"  {name:<45} {m.median(name):8.3f}")
    for note in notes:
        print(f"note: {note}")
    if not args.keep and not args.work:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
