#!/usr/bin/env python3
"""End-to-end benchmark: leftrem and rightrem against the read limit and the straight programs.

For each size the script writes a number of that many digits and a modulus to a file, then times,
in rounds of one run each, in a fresh order every round, so that the machine's noise falls on
all alike:
  from a file:  PROGRAM < FILE          read limit: wc -l < FILE
  from a pipe:  cat FILE | PROGRAM      read limit: cat FILE | wc -l
The file rows are timed in two states of the page cache, in the same rounds: "afresh", the file
dropped from the cache and read once with cat before its rounds (see read_afresh), and "written",
a copy of it just written 4 KiB at a time and synced, as a generator or a download leaves a file
(see write_small).
From a file, leftrem, rightrem and the read limit also run confined to one CPU, to two and to all
the CPUs this process may use (the first N of its affinity mask, set in each child before it
starts); every confinement shares the same rounds, and each ratio is to the read limit run on the
same CPUs. The straight programs and GMP run on one thread, so they are timed on all CPUs only.
The digits are timed at every size. At the sizes --kind-sizes names, each other kind of input
(KINDS: a '.' or an 'x' near the number's start or its end, a '-' first, one byte in ten a
letter, all letters, a modulus with no final newline) is then timed again together with the
digits, in rounds of the two alone (so that the page cache holds two inputs at a time, not all
of them, 2 GB each at 10^9), from a file and through a pipe as the digits are, without the slow
programs; each of its times is given as a ratio to the read limit and to the same program on the
digits of the same size, input, state and CPUs in those rounds. The digits' own rows come from
rounds of their own.
It prints a table of median wall times of the digits, each as a ratio to the read limit of the
same input, a table of the peak resident memory of each program (the last process of the pipe)
over the input size, and a table of the other kinds. With --plots DIR it also draws the digits'
times, read afresh, as two PNG pictures (file, pipe), the other kinds' ratios to the digits as a
third (e2e_kinds.png), and writes the numbers to DIR/e2e_bench.json, from which --from-json prints
the tables and redraws the pictures without running anything.

Usage: e2e_bench.py BUILD_DIR [--sizes 6,7,8,9] [--repeats 5] [--dir /tmp/remtools-bench]
                              [--cpus 1,2,all] [--states afresh,written] [--inputs file,pipe]
                              [--kinds dot-start,dot-end,...] [--kind-sizes 8,9] [--plots DIR]
       e2e_bench.py --from-json DIR/e2e_bench.json [--plots DIR]
The options --states, --inputs, --kinds and --kind-sizes pick the rows, to keep a run short
(--kinds '' or --kind-sizes '' times the digits alone).
The pictures need matplotlib (Debian: python3-matplotlib, for /usr/bin/python3); without it
--from-json prints the tables alone and says so.
"""
import argparse
import json
import math
import os
import platform
import random
import statistics
import subprocess
import sys
import time
import types

MODULUS = 2147483647
FAST = ("leftrem", "rightrem")
JSON_NAME = "e2e_bench.json"


# The kinds of input, each timed against the digits: how the number's bytes differ from digits
# only, and what follows them.
KINDS = {
    "digits": "digits",
    "dot-start": "'.' at byte 10",
    "dot-end": "'.' 10 bytes before the end",
    "x-start": "'x' at byte 10",
    "x-end": "'x' 10 bytes before the end",
    "minus": "'-' first",
    "tenth": "one byte in ten a letter",
    "dot-tenth": "one byte in ten a '.'",
    "letters": "all letters",
    "nonl": "digits, no final newline",
}

# The kinds that are digits but for one byte: its place in the number (from the end where
# negative) and the byte.
STRAYS = {
    "dot-start": (10, b"."),
    "dot-end": (-10, b"."),
    "x-start": (10, b"x"),
    "x-end": (-10, b"x"),
    "minus": (0, b"-"),
}


def number_block(kind, digits):
    """The repeated block of the number's bytes, 10^6 of them or fewer."""
    rng = random.Random(digits)
    n = min(digits, 10**6)
    if kind == "letters":
        return bytes(rng.choice(b"abcdefghijklmnopqrstuvwxyz") for _ in range(n))
    block = bytearray(rng.choice(b"0123456789") for _ in range(n))
    if kind == "tenth":
        for i in range(9, n, 10):
            block[i] = rng.choice(b"abcdefghijklmnopqrstuvwxyz")
    if kind == "dot-tenth":
        for i in range(9, n, 10):
            block[i] = ord(".")
    return bytes(block)


def number_piece(kind, digits, block, at, n):
    """The number's bytes from `at` to `at + n`: the block over and over, and any stray byte."""
    piece = bytearray()
    while len(piece) < n:
        i = (at + len(piece)) % len(block)
        piece += block[i:i + n - len(piece)]
    if kind in STRAYS:
        pos, byte = STRAYS[kind]
        pos = pos if pos >= 0 else digits + pos
        if at <= pos < at + n:
            piece[pos - at] = byte[0]
    return piece


def input_tail(kind):
    return f" {MODULUS}".encode() if kind == "nonl" else f" {MODULUS}\n".encode()


def write_input(f, kind, digits, chunk=None):
    """Writes the input to the open file f, at most `chunk` bytes at a write where given."""
    block = number_block(kind, digits)
    for at in range(0, digits, len(block)):
        piece = number_piece(kind, digits, block, at, min(len(block), digits - at))
        if chunk is None:
            f.write(piece)
        else:
            for i in range(0, len(piece), chunk):
                f.write(piece[i:i + chunk])
    f.write(input_tail(kind))


def make_input(path, kind, digits):
    """Writes the input to `path` unless a file there of its size already starts and ends as it
    does (the kinds differ in their first or last bytes, or all through)."""
    tail = input_tail(kind)
    if os.path.exists(path) and os.path.getsize(path) == digits + len(tail):
        block = number_block(kind, digits)
        edge = min(digits, 64)
        with open(path, "rb") as f:
            head = f.read(edge)
            f.seek(-(edge + len(tail)), os.SEEK_END)
            end = f.read()
        if (head == number_piece(kind, digits, block, 0, edge)
                and end == number_piece(kind, digits, block, digits - edge, edge) + tail):
            return
    with open(path, "wb") as f:
        write_input(f, kind, digits)


def write_small(path, kind, digits):
    """Writes the input anew 4 KiB at a time and syncs it, as a generator that writes through a
    small buffer leaves its output: the page cache then holds it in small pages, which a
    mapping takes many more faults for than the large ones of a fresh read."""
    if os.path.exists(path):
        os.unlink(path)
    fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
    with os.fdopen(fd, "wb", buffering=0) as f:
        write_input(f, kind, digits, chunk=4096)
        os.fsync(f.fileno())


def drop_cached(path):
    """Drops the file's pages from the page cache: written back first, since the system drops
    clean pages only, and a file just made would otherwise stay as its writes left it."""
    if hasattr(os, "posix_fadvise"):
        fd = os.open(path, os.O_RDONLY)
        try:
            os.fsync(fd)
            os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)
        finally:
            os.close(fd)


def read_afresh(path):
    """Drops the file's pages from the page cache and reads it once, as `cat` would.

    How a mapped file costs depends on how its pages sit in the cache: one read after another
    leaves them in large blocks, which the system maps a whole 2 MiB at a time, while memory
    pressure and the hours split them up, and a mapped read then takes more page faults. Every
    size starts from the same state, a fresh read, so that runs on different days compare."""
    drop_cached(path)
    subprocess.run(["cat", path], stdout=subprocess.DEVNULL, check=True)


def run_once(cmd, path, piped, launcher, cpus):
    """Wall seconds and peak RSS in KiB of the last process, for one run on the CPUs `cpus`.

    The affinity is set in the forked child before it execs the launcher, so the launcher and the
    program it starts inherit it, and the launcher still measures the program itself."""
    cmd = [launcher, *cmd]

    def confine():
        os.sched_setaffinity(0, cpus)

    with open(path, "rb") as f:
        start = time.perf_counter()
        if piped:
            cat = subprocess.Popen(["cat", path], stdout=subprocess.PIPE, preexec_fn=confine)
            p = subprocess.Popen(cmd, stdin=cat.stdout, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.PIPE, preexec_fn=confine)
            cat.stdout.close()
        else:
            cat = None
            p = subprocess.Popen(cmd, stdin=f, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                 preexec_fn=confine)
        err = p.communicate()[1]
        if cat:
            cat.wait()
        elapsed = time.perf_counter() - start
    if p.returncode != 0:
        sys.exit(f"{' '.join(cmd)} failed with status {p.returncode}: {err!r}")
    return elapsed, int(err.split()[-1])


def cpu_list(cpus):
    """0-3,8 for {0, 1, 2, 3, 8}."""
    cpus, runs = sorted(cpus), []
    for c in cpus:
        if runs and c == runs[-1][1] + 1:
            runs[-1][1] = c
        else:
            runs.append([c, c])
    return ",".join(str(a) if a == b else f"{a}-{b}" for a, b in runs)


def cpu_counts(words, mask):
    """The numbers of CPUs that `--cpus` names (a comma-separated list of counts or "all"), in
    its order, each once; the first n CPUs of `mask` make a set of n."""
    counts = []
    for word in words.split(","):
        n = len(mask) if word == "all" else int(word)
        if not 1 <= n <= len(mask):
            sys.exit(f"--cpus: {word}: this process may use {len(mask)} CPUs")
        if n not in counts:
            counts.append(n)
    return counts


def cpus_label(n):
    return f"{n} CPU" if n == 1 else f"{n} CPUs"


def runs_text(repeats):
    return f"median of {repeats} runs" + ("" if repeats >= 21 else " (21 below 1e8)")


def cpu_model():
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return platform.processor() or platform.machine()


def time_rounds(args, power, kinds, paths, run, with_slow):
    """The rows of the kinds of input `kinds` (paths[(kind, state)]) of 10^power bytes, all in
    the same rounds: from a file in each state of the page cache on each CPU set, and through a
    pipe on all CPUs; with `with_slow`, the slow programs on the digits too."""
    rounds = args.repeats if power >= 8 else max(args.repeats, 21)
    rows = []
    for piped in [p for p, word in ((False, "file"), (True, "pipe")) if word in run.inputs]:
        # From a file every state and CPU set runs in the same rounds; through a pipe, where the
        # state matters little, the fresh read on all CPUs only.
        fast = {}
        for kind in kinds:
            for state in (run.states if not piped else ["afresh"]):
                for n in (run.counts if not piped else [run.everything]):
                    fast[(kind, state, n, "read limit")] = run.limit
                    for name in FAST:
                        fast[(kind, state, n, name)] = run.programs[name]
        slow = {}
        for name, cmd in run.programs.items():
            if name in FAST or not with_slow or "afresh" not in run.states and not piped:
                continue
            if name.startswith("straight") and power > args.straight_up_to:
                continue
            if name == "gmp" and power > args.gmp_up_to:
                continue
            slow[("digits", "afresh", run.everything, name)] = cmd
        times, rss = {}, {}
        # The fast programs and the read limit share their rounds, the slow ones have their own:
        # on a virtual machine that hands freed memory back to its host, the first large
        # allocation after a program that freed a lot (the straight programs, GMP) pays for
        # fresh pages, which would charge the slow programs' memory to the next one.
        for group in (fast, slow):
            order = list(group.items())
            for key in group:
                times[key], rss[key] = [], 0
            # A fresh order every round, so that no program always follows the same one.
            for _ in range(rounds):
                run.shuffle.shuffle(order)
                for key, cmd in order:
                    kind, state, n, _name = key
                    t, m = run_once(cmd, paths[(kind, state)], piped, run.launcher, run.sets[n])
                    times[key].append(t)
                    rss[key] = max(rss[key], m)
        for kind, state, n in sorted({key[:3] for key in times},
                                     key=lambda k: (kinds.index(k[0]), k[1] != "afresh", k[2])):
            keys = [key for key in times if key[:3] == (kind, state, n)]
            rows.append({"digits": f"1e{power}", "power": power, "kind": kind,
                         "input": "pipe" if piped else "file", "state": state, "cpus": n,
                         "size": os.path.getsize(paths[(kind, "afresh")]),
                         "time": {k[3]: statistics.median(times[k]) for k in keys},
                         "rss_kib": {k[3]: rss[k] for k in keys}})
    return rows


def measure_size(args, power, kinds, run):
    """The rows of 10^power bytes: the digits in rounds of their own, then each other kind of
    `kinds` in rounds shared with the digits again, each of its rows given the digits' times on
    the same input, state and CPUs of those rounds (digits_time)."""
    digits = 10**power
    written = "written" in run.states and "file" in run.inputs
    paths = {}

    def prepare(kind):
        paths[(kind, "afresh")] = os.path.join(args.dir, f"{kind}-1e{power}.txt")
        make_input(paths[(kind, "afresh")], kind, digits)
        read_afresh(paths[(kind, "afresh")])
        if written:
            paths[(kind, "written")] = os.path.join(args.dir, f"{kind}-1e{power}-written.txt")
            write_small(paths[(kind, "written")], kind, digits)

    def release(kind):
        # Out of the page cache, so that the inputs timed next find the memory free.
        if written:
            os.unlink(paths[(kind, "written")])  # the next run writes it anew
        drop_cached(paths[(kind, "afresh")])

    prepare("digits")
    rows = time_rounds(args, power, ["digits"], paths, run, with_slow=True)
    for kind in kinds:
        prepare(kind)
        shared = time_rounds(args, power, ["digits", kind], paths, run, with_slow=False)
        ref = {(r["input"], r["state"], r["cpus"]): r["time"] for r in shared
               if r["kind"] == "digits"}
        for r in shared:
            if r["kind"] == kind:
                r["digits_time"] = ref[(r["input"], r["state"], r["cpus"])]
                rows.append(r)
        release(kind)
    release("digits")
    return rows


def measure(args):
    states = args.states.split(",")
    inputs = args.inputs.split(",")
    for word in states:
        if word not in ("afresh", "written"):
            sys.exit(f"--states: {word}: afresh or written")
    for word in inputs:
        if word not in ("file", "pipe"):
            sys.exit(f"--inputs: {word}: file or pipe")
    kinds = []
    for word in (w for w in args.kinds.split(",") if w and w != "digits"):
        if word not in KINDS:
            sys.exit(f"--kinds: {word}: one of {', '.join(k for k in KINDS if k != 'digits')}")
        if word not in kinds:
            kinds.append(word)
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

    mask = sorted(os.sched_getaffinity(0))
    counts = cpu_counts(args.cpus, mask)
    everything = len(mask)
    if everything not in counts:
        counts.append(everything)  # the slow programs and the pipe run on all CPUs
    counts.sort()
    sets = {n: mask[:n] for n in counts}

    shuffle = random.Random(1)
    rows = []
    small = os.path.join(args.dir, "small.txt")
    with open(small, "wb") as f:
        f.write(b"17 5\n")
    cmds = {"read limit": limit, **programs}
    times = {n: [] for n in cmds}
    for _ in range(max(args.repeats, 50)):
        for name, cmd in cmds.items():
            times[name].append(run_once(cmd, small, False, launcher, mask)[0])
    rows.append({"digits": "17 5", "power": None, "input": "file", "cpus": everything, "size": 5,
                 "time": {n: statistics.median(v) for n, v in times.items()}, "rss_kib": None})

    kind_sizes = {int(w) for w in args.kind_sizes.split(",") if w}
    run = types.SimpleNamespace(programs=programs, limit=limit, launcher=launcher, counts=counts,
                                sets=sets, everything=everything, shuffle=shuffle,
                                states=states, inputs=inputs)
    for power in (int(s) for s in args.sizes.split(",")):
        rows += measure_size(args, power, kinds if power in kind_sizes else [], run)

    return {
        "machine": {"cpus": os.cpu_count(), "usable_cpus": everything, "model": cpu_model(),
                    "system": f"{platform.system()} {platform.release()}"},
        "cpu_sets": {str(n): cpu_list(s) for n, s in sets.items()},
        "repeats": args.repeats,
        "programs": ["read limit", *programs],
        "kinds": {k: KINDS[k] for k in ["digits", *kinds]},
        "rows": rows,
    }


def is_digits(row):
    return row.get("kind", "digits") == "digits"


def digits_label(data, row):
    """1e9 for the digits, 1e9 with the kind of any other input."""
    if is_digits(row):
        return row["digits"]
    return f"{row['digits']}, {data.get('kinds', KINDS).get(row['kind'], row['kind'])}"


def input_label(row):
    return "file as written" if row.get("state") == "written" else row["input"]


def print_tables(data):
    m = data["machine"]
    print(f"machine: {m['cpus']} CPUs ({m['usable_cpus']} usable), {m['model']}, {m['system']}")
    sets = "; ".join(f"{cpus_label(int(n))} = {s}" for n, s in data["cpu_sets"].items())
    print(f"CPU sets (the first N of this process's affinity mask): {sets}")
    print(f"{runs_text(data['repeats'])} in shuffled order; "
          f"ratio = time / read limit on the same CPUs; "
          f"read limit = wc -l (file) or cat | wc -l (pipe); "
          f"file = read afresh, file as written = just written 4 KiB at a time\n")
    names = data["programs"]
    head = "| digits | input | " + " | ".join(names) + " |"
    rule = "|" + " --- |" * (len(names) + 2)
    print(head)
    print(rule)
    for row in data["rows"]:
        if not is_digits(row):
            continue
        med = row["time"]
        unit, scale = ("ms", 1e3) if row["rss_kib"] is None else ("s", 1)
        mode = row["input"] if row["rss_kib"] is None else f"{input_label(row)}, {cpus_label(row['cpus'])}"
        line = f"| {row['digits']} | {mode} | {med['read limit'] * scale:.3f} {unit} |"
        for n in names[1:]:
            if n not in med:
                line += " - |"
                continue
            line += f" {med[n] * scale:.3f} {unit} ({med[n] / med['read limit']:.2f}x) |"
        print(line)

    # Peak memory, on all CPUs: from a file the mapped pages count as they are touched.
    everything = m["usable_cpus"]
    print("\npeak resident memory (MB = 10^6 bytes) on all CPUs; ratio = peak / input size\n")
    print(head)
    print(rule)
    for row in sorted((r for r in data["rows"] if r["rss_kib"] is not None
                       and r["cpus"] == everything), key=lambda r: not is_digits(r)):
        line = f"| {digits_label(data, row)} | mem ({input_label(row)}) |"
        for n in names:
            kib = row["rss_kib"].get(n)
            if kib is None:
                line += " - |"
                continue
            line += f" {kib * 1024 / 1e6:.1f} MB ({kib * 1024 / row['size']:.2f}x) |"
        print(line)

    # The other kinds, each against the digits timed in the same rounds.
    others = [r for r in data["rows"] if not is_digits(r)]
    if not others:
        return
    print("\nnumbers with other bytes; ratios = time / read limit on the same CPUs, and "
          "time / the same on digits only (same size, input, state and CPUs, same rounds)\n")
    cols = ["read limit", *FAST]
    print("| digits | number | input | " + " | ".join(cols) + " |")
    print("|" + " --- |" * (len(cols) + 3))
    for row in others:
        med, ref = row["time"], row.get("digits_time", {})
        line = (f"| {row['digits']} | {data.get('kinds', KINDS).get(row['kind'], row['kind'])} "
                f"| {input_label(row)}, {cpus_label(row['cpus'])} |")
        for n in cols:
            ratios = [] if n == "read limit" else [f"{med[n] / med['read limit']:.2f}x"]
            if n in ref:
                ratios.append(f"{med[n] / ref[n]:.2f}x digits")
            line += f" {med[n]:.3f} s ({', '.join(ratios)}) |"
        print(line)


STYLE = {
    "read limit": dict(color="black", marker="s"),
    "leftrem": dict(color="tab:blue", marker="o"),
    "rightrem": dict(color="tab:orange", marker="^"),
    "straight_l": dict(color="tab:green", marker="v"),
    "straight_r": dict(color="tab:red", marker="D"),
    "gmp": dict(color="tab:purple", marker="P"),
}


MATPLOTLIB_HINT = "Debian: apt-get install python3-matplotlib, then run with /usr/bin/python3"


def have_matplotlib():
    try:
        import matplotlib
    except ImportError:
        return False
    matplotlib.use("Agg")
    return True


def load_matplotlib():
    if not have_matplotlib():
        sys.exit(f"e2e_bench.py: --plots needs matplotlib ({MATPLOTLIB_HINT})")


def plot(data, outdir):
    """Draws e2e_file.png and e2e_pipe.png into `outdir`: above, the wall time of every program
    against the digits, log-log; below, leftrem's and rightrem's time over the read limit on the
    same CPUs, on a linear scale, where the few percent between them show."""
    load_matplotlib()
    import matplotlib.pyplot as plt
    from matplotlib.ticker import FuncFormatter, LogLocator, NullFormatter

    m = data["machine"]
    everything = m["usable_cpus"]
    # The pictures show the digits as read afresh, as the JSON of earlier runs holds them.
    rows = [r for r in data["rows"] if r["power"] is not None
            and r.get("kind", "digits") == "digits" and r.get("state", "afresh") == "afresh"]
    powers = sorted({r["power"] for r in rows})
    written = []
    for mode in ("file", "pipe"):
        limit_name = "wc -l < file" if mode == "file" else "cat file | wc -l"
        # One line per (program, CPU count) that the table has a time for: every program on all
        # CPUs and, from a file, the read limit, leftrem and rightrem on fewer.
        counts = sorted({r["cpus"] for r in rows if r["input"] == mode}, reverse=True)
        lines = [(n, c) for c in counts for n in data["programs"]]
        fig, (top, bottom) = plt.subplots(2, 1, sharex=True, figsize=(11.5, 9),
                                          gridspec_kw={"height_ratios": [3, 2]})
        lines = [(n, c) for n, c in lines
                 if any(r["input"] == mode and r["cpus"] == c and n in r["time"] for r in rows)]
        for k, (name, cpus) in enumerate(lines):
            # Each line is set a little apart along the digits, by less than a fifth of a decade,
            # so that equal times do not hide each other's points.
            shift = 10 ** (0.36 * (k - (len(lines) - 1) / 2) / max(len(lines) - 1, 1))
            pts = [(10**r["power"] * shift, r["time"][name],
                    r["time"][name] / r["time"]["read limit"])
                   for r in rows if r["input"] == mode and r["cpus"] == cpus and name in r["time"]]
            label = limit_name if name == "read limit" else name
            if name in FAST or name == "read limit":
                label += f", {cpus_label(cpus)}"
            style = dict(STYLE.get(name, {}), linewidth=1.6, markersize=6)
            if cpus != everything:
                # Fewer CPUs: dashed for one, dash-dotted for more, hollow markers.
                style.update(linestyle="--" if cpus == 1 else "-.", markerfacecolor="white")
            xs, ts, qs = zip(*pts)
            top.plot(xs, ts, label=label, **style)
            if name in FAST:
                bottom.plot(xs, qs, label=label, **style)
        bottom.axhline(1.0, color="black", linewidth=1.0, label=f"{limit_name} (1x)")
        top.set_xscale("log")
        top.set_yscale("log")
        top.set_ylabel("wall time, seconds (median)")
        top.yaxis.set_major_locator(LogLocator(base=10, subs=(1.0, 2.0, 5.0)))
        top.yaxis.set_major_formatter(FuncFormatter(lambda y, _: f"{y:g}"))
        top.yaxis.set_minor_formatter(NullFormatter())
        low, high = bottom.get_ylim()
        bottom.set_ylim(min(low, 0.8), max(high, 1.2))
        bottom.set_ylabel("time / read limit on the same CPUs")
        bottom.yaxis.set_major_formatter(FuncFormatter(lambda y, _: f"{y:.2f}x"))
        bottom.set_xlabel("digits")
        bottom.set_xticks([10**p for p in powers])
        bottom.xaxis.set_major_formatter(FuncFormatter(lambda x, _: f"$10^{{{round(math.log10(x))}}}$"))
        bottom.xaxis.set_minor_formatter(NullFormatter())
        for ax in (top, bottom):
            ax.grid(True, which="major", alpha=0.35)
            ax.grid(True, which="minor", alpha=0.12)
        # The legends stand beside the plots, where they cover no point.
        top.legend(loc="upper left", bbox_to_anchor=(1.01, 1.0), borderaxespad=0, fontsize=9)
        bottom.legend(loc="upper left", bbox_to_anchor=(1.01, 1.0), borderaxespad=0, fontsize=9)
        how = "from a file (PROGRAM < FILE)" if mode == "file" else "through a pipe (cat FILE | PROGRAM)"
        sets = ", ".join(f"{cpus_label(int(n))} = {{{s}}}" for n, s in data["cpu_sets"].items()
                         if int(n) in counts)
        fig.suptitle(f"leftrem and rightrem {how}\n"
                     f"machine: {m['cpus']} CPUs ({m['usable_cpus']} usable), {m['model']}\n"
                     f"CPU sets: {sets}; {runs_text(data['repeats'])}", fontsize=10)
        fig.tight_layout()
        out = os.path.join(outdir, f"e2e_{mode}.png")
        fig.savefig(out, dpi=110)
        plt.close(fig)
        written.append(out)
    if any(not is_digits(r) for r in data["rows"]):
        written.append(plot_kinds(data, outdir))
    return written


# The goal for each kind of input, as a ratio to the digits: a stray byte 1.1x, a modulus with no
# final newline 1.05x, any other mix 2x.
KIND_GOALS = {"dot-start": 1.1, "dot-end": 1.1, "x-start": 1.1, "x-end": 1.1, "nonl": 1.05}


def plot_kinds(data, outdir):
    """Draws e2e_kinds.png into `outdir`: for leftrem above and rightrem below, each kind's time
    over the digits' in the same rounds, one point for each size, input, state and CPU count, and
    a short bar at each kind's goal."""
    import matplotlib.pyplot as plt
    from matplotlib.lines import Line2D
    from matplotlib.ticker import FixedLocator, FuncFormatter, NullFormatter

    rows = [r for r in data["rows"] if not is_digits(r) and "digits_time" in r]
    kinds = [k for k in data.get("kinds", KINDS) if any(r["kind"] == k for r in rows)]
    names = data.get("kinds", KINDS)
    # One series for each way the input comes, in the table's order.
    series = sorted({(r["input"], r.get("state") or "afresh", r["cpus"]) for r in rows},
                    key=lambda s: (s[0] != "file", s[1] != "afresh", s[2]))
    colors = {"afresh": plt.get_cmap("Blues"), "written": plt.get_cmap("Greens"),
              "pipe": plt.get_cmap("Reds")}
    counts = sorted({s[2] for s in series})

    def color(s):
        key = "pipe" if s[0] == "pipe" else s[1]
        return colors[key](0.45 + 0.5 * counts.index(s[2]) / max(len(counts) - 1, 1))

    def series_label(s):
        how = "pipe" if s[0] == "pipe" else ("file as written" if s[1] == "written" else "file")
        return f"{how}, {cpus_label(s[2])}"

    powers = sorted({r["power"] for r in rows})
    markers = dict(zip(powers, ["o", "s", "D", "^"]))
    fig, axes = plt.subplots(len(FAST), 1, sharex=True, figsize=(11.5, 8.5))
    high = 2.2
    for ax, name in zip(axes, FAST):
        for x, kind in enumerate(kinds):
            goal = KIND_GOALS.get(kind, 2.0)
            ax.plot([x - 0.42, x + 0.42], [goal, goal], color="black", linewidth=2.2,
                    solid_capstyle="butt")
            for j, s in enumerate(series):
                for p in powers:
                    hit = [r for r in rows if r["kind"] == kind and r["power"] == p
                           and (r["input"], r.get("state") or "afresh", r["cpus"]) == s
                           and name in r["time"] and name in r["digits_time"]]
                    if not hit:
                        continue
                    q = hit[0]["time"][name] / hit[0]["digits_time"][name]
                    high = max(high, q * 1.1)
                    # Each series a little apart inside its kind's slot, the sizes side by side.
                    at = x - 0.36 + 0.72 * (j * len(powers) + powers.index(p)) / max(
                        len(series) * len(powers) - 1, 1)
                    ax.plot([at], [q], linestyle="none", marker=markers[p], markersize=6,
                            color=color(s), markeredgecolor="black", markeredgewidth=0.5)
        ax.axhline(1.0, color="gray", linewidth=0.8)
        ax.set_yscale("log")
        ax.set_ylabel(f"{name}: time / digits' time")
        for x in range(1, len(kinds)):
            ax.axvline(x - 0.5, color="gray", linewidth=0.4, alpha=0.5)
        ax.grid(True, axis="y", which="major", alpha=0.35)
    for ax in axes:
        ax.set_ylim(0.5, high)
        ax.yaxis.set_major_locator(FixedLocator([t for t in (0.5, 0.7, 1.0, 1.5, 2.0, 3.0, 4.0)
                                                 if t <= high]))
        ax.yaxis.set_major_formatter(FuncFormatter(lambda y, _: f"{y:g}x"))
        ax.yaxis.set_minor_formatter(NullFormatter())
    axes[-1].set_xticks(range(len(kinds)))
    axes[-1].set_xticklabels([names.get(k, k) for k in kinds], rotation=20, ha="right", fontsize=9)
    axes[-1].set_xlim(-0.5, len(kinds) - 0.5)
    handles = [Line2D([], [], linestyle="none", marker="o", markersize=7, color=color(s),
                      markeredgecolor="black", markeredgewidth=0.5, label=series_label(s))
               for s in series]
    handles += [Line2D([], [], linestyle="none", marker=markers[p], markersize=6, color="white",
                       markeredgecolor="black", label=f"$10^{{{p}}}$ bytes") for p in powers]
    handles.append(Line2D([], [], color="black", linewidth=2.2, label="goal"))
    axes[0].legend(handles=handles, loc="upper left", bbox_to_anchor=(1.01, 1.0),
                   borderaxespad=0, fontsize=9)
    m = data["machine"]
    fig.suptitle("numbers with other bytes: each program's time over its time on digits only of "
                 "the same size,\ninput, state and CPUs, timed in the same rounds\n"
                 f"machine: {m['cpus']} CPUs ({m['usable_cpus']} usable), {m['model']}; "
                 f"{runs_text(data['repeats'])}", fontsize=10)
    fig.tight_layout()
    out = os.path.join(outdir, "e2e_kinds.png")
    fig.savefig(out, dpi=110)
    plt.close(fig)
    return out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build", nargs="?", help="the build directory (not with --from-json)")
    ap.add_argument("--sizes", default="6,7,8,9", help="powers of ten of the digit counts")
    ap.add_argument("--repeats", type=int, default=5)
    ap.add_argument("--dir", default="/tmp/remtools-bench")
    ap.add_argument("--straight-up-to", type=int, default=8,
                    help="largest power of ten for the straight programs (slow)")
    ap.add_argument("--gmp-up-to", type=int, default=7,
                    help="largest power of ten for GMP (worse than linear)")
    ap.add_argument("--cpus", default="1,2,all",
                    help="CPU counts for the rows from a file: the first N of the affinity mask")
    ap.add_argument("--states", default="afresh,written",
                    help="page-cache states for the rows from a file: afresh, written")
    ap.add_argument("--inputs", default="file,pipe", help="how the input comes: file, pipe")
    ap.add_argument("--kinds", default=",".join(k for k in KINDS if k != "digits"),
                    help="the kinds of input other than digits, each timed against the digits: "
                         + "; ".join(f"{k} = {v}" for k, v in KINDS.items() if k != "digits")
                         + " (empty: none)")
    ap.add_argument("--kind-sizes", default="8,9",
                    help="powers of ten at which the kinds other than digits run")
    ap.add_argument("--plots", metavar="DIR",
                    help=f"draw e2e_file.png, e2e_pipe.png and (with other kinds) e2e_kinds.png "
                         f"into DIR, the numbers in DIR/{JSON_NAME}")
    ap.add_argument("--from-json", metavar="FILE",
                    help="print and draw the numbers of an earlier run instead of running")
    args = ap.parse_args()
    if args.from_json:
        if args.build:
            ap.error("no BUILD_DIR with --from-json")
        with open(args.from_json) as f:
            data = json.load(f)
        outdir = args.plots or os.path.dirname(os.path.abspath(args.from_json))
        os.makedirs(outdir, exist_ok=True)
    else:
        if not args.build:
            ap.error("BUILD_DIR is required")
        if args.plots:
            load_matplotlib()  # before the runs, not after them
            os.makedirs(args.plots, exist_ok=True)
        data = measure(args)
        outdir = args.plots
        if outdir:
            with open(os.path.join(outdir, JSON_NAME), "w") as f:
                json.dump(data, f, indent=1)
                f.write("\n")
    print_tables(data)
    if args.from_json and not args.plots and not have_matplotlib():
        # The pictures are optional when only redrawing: the tables above are the result.
        print(f"e2e_bench.py: no pictures drawn without matplotlib ({MATPLOTLIB_HINT})",
              file=sys.stderr)
        return
    if outdir and (args.plots or args.from_json):
        for path in plot(data, outdir):
            print(f"wrote {path}", file=sys.stderr)


if __name__ == "__main__":
    main()
