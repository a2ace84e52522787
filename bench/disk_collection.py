#!/usr/bin/env python3
"""A collection of disk images searched whole, against reading them.

Makes, from a fixed seed, 500 floppy images (1.44 MB, FAT12, 30 to 50
files of 1 to 24 KB each, made with mkfs.fat and mcopy) and one 200 MB
QCOW2 disk (a FAT16 disk of about 150 MB of files, converted with
qemu-img), then times, as the median of several rounds (each round runs
every measurement once, the pairs back to back):

  A  xargs -P$(nproc) -n 50 zekwin-cli --format json search --complete
     --masks "*.*"  (the 500 floppies: every file read whole)
     against xargs -P$(nproc) -n 50 cat  (the same files, to /dev/null)
     goal: ratio <= 1.5
  B  zekwin-cli search --complete --masks "*.*" DISK.qcow2  against  qemu-img convert -O raw  of it
     goal: ratio <= 1.2

Every search must find the EICAR file that one floppy in ten and the
QCOW2 disk hold, or the round does not count. Not part of CI.

    bench/disk_collection.py [--cli build/cli/zekwin-cli] [--rounds 5]
                             [--work DIR] [--floppies 500]
"""

import argparse
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

EICAR = "/work/shared/testdata/EICAR.COM"


def run(command, **kwargs):
    subprocess.run(command, check=True, **kwargs)


def make_floppies(work, count, rng):
    template = os.path.join(work, "template.img")
    files = os.path.join(work, "files")
    os.makedirs(files, exist_ok=True)
    names = []
    for i in range(50):
        name = os.path.join(files, "F%02d.DAT" % i)
        with open(name, "wb") as out:
            out.write(rng.randbytes(rng.randint(1024, 24 * 1024)))
        names.append(name)
    folder = os.path.join(work, "floppies")
    os.makedirs(folder, exist_ok=True)
    images = []
    for n in range(count):
        image = os.path.join(folder, "disk%03d.img" % n)
        if os.path.exists(image):
            os.remove(image)
        run(["mkfs.fat", "-C", "-n", "DISK%03d" % n, image, "1440"], stdout=subprocess.DEVNULL)
        chosen = rng.sample(names, rng.randint(30, 50))
        if n % 10 == 0:
            chosen.append(EICAR)
        run(["mcopy", "-i", image] + chosen + ["::"])
        images.append(image)
    return images


def make_qcow2(work, rng):
    raw = os.path.join(work, "big.img")
    files = os.path.join(work, "bigfiles")
    os.makedirs(files, exist_ok=True)
    total = 0
    i = 0
    while total < 150 * 1024 * 1024:
        size = rng.randint(64 * 1024, 2 * 1024 * 1024)
        with open(os.path.join(files, "B%04d.BIN" % i), "wb") as out:
            out.write(rng.randbytes(size))
        total += size
        i += 1
    shutil.copy(EICAR, os.path.join(files, "EICAR.COM"))
    for old in (raw, os.path.join(work, "big.qcow2")):
        if os.path.exists(old):
            os.remove(old)
    run(["mkfs.fat", "-C", "-F", "16", raw, str(200 * 1024)], stdout=subprocess.DEVNULL)
    run(["mcopy", "-s", "-i", raw] + [os.path.join(files, n) for n in sorted(os.listdir(files))] + ["::"])
    disk = os.path.join(work, "big.qcow2")
    run(["qemu-img", "convert", "-f", "raw", "-O", "qcow2", raw, disk])
    os.remove(raw)
    return disk


def timed(command, env=None, stdout=subprocess.DEVNULL):
    start = time.monotonic()
    done = subprocess.run(command, env=env, stdout=stdout, stderr=subprocess.DEVNULL)
    return time.monotonic() - start, done


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--cli", default="build/cli/zekwin-cli")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--work")
    parser.add_argument("--floppies", type=int, default=500)
    args = parser.parse_args()
    cli = os.path.abspath(args.cli)
    work = args.work or tempfile.mkdtemp(prefix="zekwin-disks-")
    os.makedirs(work, exist_ok=True)
    rng = random.Random(20270105)
    print("making %d floppies and a 200 MB QCOW2 disk in %s ..." % (args.floppies, work), flush=True)
    images = make_floppies(work, args.floppies, rng)
    disk = make_qcow2(work, rng)
    listing = os.path.join(work, "list.txt")
    with open(listing, "w") as out:
        out.write("\n".join(images) + "\n")
    prefix = os.path.join(work, "prefix")
    env = dict(os.environ, ZEKWIN_PREFIX=prefix)
    subprocess.run([cli, "viruses"], env=env, stdout=subprocess.DEVNULL, check=True)
    cores = str(os.cpu_count() or 1)
    xargs = ["xargs", "-a", listing, "-P", cores, "-n", "50"]
    search_all = xargs + [cli, "--format", "json", "search", "--complete", "--masks", "*.*"]
    cat_all = ["sh", "-c", " ".join(xargs) + " cat >/dev/null"]
    raw_out = os.path.join(work, "converted.raw")
    rows = {"A": [], "B": []}
    for r in range(args.rounds):
        t_search, done = timed(search_all, env=env, stdout=subprocess.PIPE)
        found = done.stdout.count(b"EICAR-Test-File")
        expected = (len(images) + 9) // 10
        if found != expected:
            sys.exit("round %d: %d EICAR files found in the floppies, %d expected" % (r, found, expected))
        t_cat, _ = timed(cat_all)
        t_disk, done = timed([cli, "search", "--complete", "--masks", "*.*", disk], env=env, stdout=subprocess.PIPE)
        if b"EICAR-Test-File" not in done.stdout:
            sys.exit("round %d: the EICAR file of the QCOW2 disk was not found" % r)
        t_convert, _ = timed(["qemu-img", "convert", "-f", "qcow2", "-O", "raw", disk, raw_out])
        os.remove(raw_out)
        rows["A"].append((t_search, t_cat))
        rows["B"].append((t_disk, t_convert))
        print("round %d: floppies %.2f s / cat %.2f s; qcow2 %.2f s / qemu-img %.2f s" %
              (r + 1, t_search, t_cat, t_disk, t_convert), flush=True)
    for key, goal, text in (("A", 1.5, "%d floppies, xargs -P%s -n 50 search / cat" % (len(images), cores)),
                            ("B", 1.2, "200 MB QCOW2, search / qemu-img convert -O raw")):
        a = statistics.median(x for x, _ in rows[key])
        b = statistics.median(y for _, y in rows[key])
        pairs = statistics.median(x / y for x, y in rows[key])
        print("%s: %.2f s / %.2f s = %.2f (pairwise median %.2f), goal <= %.1f: %s" %
              (text, a, b, a / b, pairs, goal, "met" if a / b <= goal else "NOT met"))
    if not args.work:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
