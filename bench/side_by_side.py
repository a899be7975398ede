#!/usr/bin/env python3
"""Side-by-side benchmark: a few commands on one input, in rounds of one run each, in a fresh
order every round, so that the machine's noise falls on all alike; for two builds of a program,
or a program against the read limit and what else bounds it.

    side_by_side.py [--kind K] [--digits 1e9] [--states afresh,written] [--cpus 1,2,all]
                    [--rounds 9] NAME=COMMAND ...

Each COMMAND (split as a shell would, but run without one) reads the input from standard input,
confined to the first N CPUs of this process's affinity mask, as bench/e2e_bench.py runs its
programs; the input is the one that e2e_bench.py writes for the kind (--kind, its KINDS), in each
page-cache state: "afresh" (dropped from the cache and read once) and "written" (just written 4
KiB at a time and synced). It prints each command's median wall time and its ratio to the first
command's in the same rounds, and says so where commands named for the same program after a
colon (old:leftrem, new:leftrem) print different lines."""

import argparse
import os
import random
import shlex
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_bench  # noqa: E402  (the inputs and the page-cache states)


def run_once(argv, path, cpus):
    """Wall seconds and standard output of one run on the CPUs `cpus`."""
    with open(path, "rb") as f:
        start = time.perf_counter()
        p = subprocess.run(argv, stdin=f, capture_output=True,
                           preexec_fn=lambda: os.sched_setaffinity(0, cpus))
        elapsed = time.perf_counter() - start
    if p.returncode != 0:
        sys.exit(f"{shlex.join(argv)} failed with status {p.returncode}: {p.stderr!r}")
    return elapsed, p.stdout


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("commands", nargs="+", metavar="NAME=COMMAND")
    ap.add_argument("--kind", default="digits", help="one of " + ", ".join(e2e_bench.KINDS))
    ap.add_argument("--digits", default="1e9", help="how many bytes the number has")
    ap.add_argument("--states", default="afresh,written", help="afresh, written")
    ap.add_argument("--cpus", default="1,2,all", help="numbers of CPUs, or all")
    ap.add_argument("--rounds", type=int, default=9)
    ap.add_argument("--dir", default="/tmp/remtools-bench")
    args = ap.parse_args()

    if args.kind not in e2e_bench.KINDS:
        sys.exit(f"--kind: {args.kind}: one of {', '.join(e2e_bench.KINDS)}")
    commands = {}
    for word in args.commands:
        name, sep, cmd = word.partition("=")
        if not sep or not name or not cmd:
            sys.exit(f"{word}: NAME=COMMAND")
        commands[name] = shlex.split(cmd)
    mask = sorted(os.sched_getaffinity(0))
    sets = [mask[:n] for n in e2e_bench.cpu_counts(args.cpus, mask)]
    digits = int(float(args.digits))
    os.makedirs(args.dir, exist_ok=True)
    shuffle = random.Random(1)
    first = next(iter(commands))
    for state in args.states.split(","):
        path = os.path.join(args.dir, f"side-{args.kind}-{args.digits}-{state}.txt")
        if state == "written":
            e2e_bench.write_small(path, args.kind, digits)
        elif state == "afresh":
            e2e_bench.make_input(path, args.kind, digits)
            e2e_bench.read_afresh(path)
        else:
            sys.exit(f"--states: {state}: afresh or written")
        for cpus in sets:
            times = {name: [] for name in commands}
            outputs = {name: set() for name in commands}
            order = list(commands)
            for _ in range(args.rounds):
                shuffle.shuffle(order)
                for name in order:
                    t, out = run_once(commands[name], path, cpus)
                    times[name].append(t)
                    outputs[name].add(out)
            median = {name: statistics.median(v) for name, v in times.items()}
            cells = [f"{name} {median[name] * 1000:.2f} ms ({median[name] / median[first]:.3f})"
                     for name in commands]
            label = f"{args.kind}, {args.digits}, {state}, {e2e_bench.cpus_label(len(cpus))}"
            print(f"{label}: " + ", ".join(cells), flush=True)
            by_program = {}
            for name in commands:
                if ":" in name:
                    by_program.setdefault(name.split(":", 1)[1], []).append(name)
            for program, names in by_program.items():
                if len({frozenset(outputs[n]) for n in names}) > 1:
                    print(f"  {program}: the commands printed different lines", flush=True)
        if state == "written":
            os.unlink(path)


if __name__ == "__main__":
    main()
