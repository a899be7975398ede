#!/usr/bin/env python3
"""End-to-end benchmark: leftrem and rightrem against the read limit and the straight programs.

For each size the script writes a number of that many digits and a modulus to a file, then times,
in rounds of one run each, in a fresh order every round, so that the machine's noise falls on
all alike:
  from a file:  PROGRAM < FILE          read limit: wc -l < FILE
  from a pipe:  cat FILE | PROGRAM      read limit: cat FILE | wc -l
It prints one table of median wall times, each as a ratio to the read limit of the same input,
and the peak resident memory of the program (the last process of the pipe).

Usage: e2e_bench.py BUILD_DIR [--sizes 6,7,8,9] [--repeats 5] [--dir /tmp/remtools-bench]
"""
import argparse
import os
import random
import shutil
import statistics
import subprocess
import sys
import time

MODULUS = 2147483647


def make_input(path, digits):
    if os.path.exists(path) and os.path.getsize(path) == digits + len(f" {MODULUS}\n"):
        return
    rng = random.Random(digits)
    block = "".join(rng.choice("0123456789") for _ in range(min(digits, 10**6))).encode()
    with open(path, "wb") as f:
        left = digits
        while left:
            f.write(block[:left])
            left -= min(left, len(block))
        f.write(f" {MODULUS}\n".encode())


def run_once(cmd, path, piped, launcher):
    """Wall seconds and peak RSS in KiB of the last process, for one run."""
    cmd = [launcher, *cmd]
    with open(path, "rb") as f:
        start = time.perf_counter()
        if piped:
            cat = subprocess.Popen(["cat", path], stdout=subprocess.PIPE)
            p = subprocess.Popen(cmd, stdin=cat.stdout, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.PIPE)
            cat.stdout.close()
        else:
            cat = None
            p = subprocess.Popen(cmd, stdin=f, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        err = p.communicate()[1]
        if cat:
            cat.wait()
        elapsed = time.perf_counter() - start
    if p.returncode != 0:
        sys.exit(f"{' '.join(cmd)} failed with status {p.returncode}: {err!r}")
    return elapsed, int(err.split()[-1])


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("--sizes", default="6,7,8,9", help="powers of ten of the digit counts")
    ap.add_argument("--repeats", type=int, default=5)
    ap.add_argument("--dir", default="/tmp/remtools-bench")
    ap.add_argument("--straight-up-to", type=int, default=8,
                    help="largest power of ten for the straight programs (slow)")
    ap.add_argument("--gmp-up-to", type=int, default=7,
                    help="largest power of ten for GMP (worse than linear)")
    args = ap.parse_args()
    b = os.path.abspath(args.build)
    os.makedirs(args.dir, exist_ok=True)

    programs = {
        "leftrem": [f"{b}/leftrem/leftrem"],
        "rightrem": [f"{b}/rightrem/rightrem"],
        "straight_l": [f"{b}/bench/straight_leftrem"],
        "straight_r": [f"{b}/bench/straight_rightrem"],
        "gmp": [f"{b}/bench/gmp_mod"],
    }
    if not os.path.exists(programs["gmp"][0]):
        del programs["gmp"]
    limit = ["wc", "-l"]
    launcher = f"{b}/bench/peak_rss"
    names = ["read limit", *programs]

    shuffle = random.Random(1)
    rows = []
    small = os.path.join(args.dir, "small.txt")
    with open(small, "wb") as f:
        f.write(b"17 5\n")
    cmds = {"read limit": limit, **programs}
    times = {n: [] for n in cmds}
    for _ in range(max(args.repeats, 50)):
        for name, cmd in cmds.items():
            times[name].append(run_once(cmd, small, False, launcher)[0])
    rows.append(("17 5", "file", 5, {n: statistics.median(v) for n, v in times.items()}, None))

    for power in (int(s) for s in args.sizes.split(",")):
        digits = 10**power
        path = os.path.join(args.dir, f"digits-1e{power}.txt")
        make_input(path, digits)
        size = os.path.getsize(path)
        for piped in (False, True):
            fast = {"read limit": limit, "leftrem": programs["leftrem"],
                    "rightrem": programs["rightrem"]}
            slow = {}
            for name, cmd in programs.items():
                if name in fast:
                    continue
                if name.startswith("straight") and power > args.straight_up_to:
                    continue
                if name == "gmp" and power > args.gmp_up_to:
                    continue
                slow[name] = cmd
            times, rss = {}, {}
            # The fast programs and the read limit share their rounds, the slow ones have their
            # own: on a virtual machine that hands freed memory back to its host, the first large
            # allocation after a program that freed a lot (the straight programs, GMP) pays for
            # fresh pages, which would charge the slow programs' memory to the next one.
            for group in (fast, slow):
                order = list(group.items())
                for n in group:
                    times[n], rss[n] = [], 0
                # A fresh order every round, so that no program always follows the same one.
                for _ in range(args.repeats if power >= 8 else max(args.repeats, 21)):
                    shuffle.shuffle(order)
                    for name, cmd in order:
                        t, m = run_once(cmd, path, piped, launcher)
                        times[name].append(t)
                        rss[name] = max(rss[name], m)
            med = {n: statistics.median(v) for n, v in times.items()}
            rows.append((f"1e{power}", "pipe" if piped else "file", size, med, rss))

    print(f"machine: {os.cpu_count()} CPUs, "
          f"{open('/proc/cpuinfo').read().split('model name')[1].split(':')[1].splitlines()[0].strip()}")
    print(f"median of {args.repeats} (21 below 1e8) runs in shuffled order; ratio = time / read limit; "
          f"read limit = wc -l (file) or cat | wc -l (pipe); mem = peak RSS / input size\n")
    head = f"| digits | input | read limit |"
    rule = "| --- | --- | --- |"
    for n in names[1:]:
        head += f" {n} |"
        rule += " --- |"
    print(head)
    print(rule)
    for digits, mode, size, med, rss in rows:
        unit, scale = ("ms", 1e3) if rss is None else ("s", 1)
        line = f"| {digits} | {mode} | {med['read limit'] * scale:.3f} {unit} |"
        for n in names[1:]:
            if n not in med:
                line += " - |"
                continue
            cell = f" {med[n] * scale:.3f} {unit} ({med[n] / med['read limit']:.2f}x"
            if n in ("leftrem", "rightrem") and rss:
                cell += f", mem {rss[n] * 1024 / size:.2f}x"
            line += cell + ") |"
        print(line)


if __name__ == "__main__":
    main()
