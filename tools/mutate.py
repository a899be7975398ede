#!/usr/bin/env python3
"""Mutation run: does the test suite notice single-point mistakes in the code?

Each mutant in the list (tools/mutants.toml by default) replaces one exact piece of text in one
file. The mutants are applied one at a time to copies of the tree, never to the tree itself:
each worker copies the files git tracks (as they stand, uncommitted edits included) into a
directory of its own, configures the test build there once and then, for each mutant, edits the
copy, rebuilds incrementally, runs `ctest -LE slow` up to the first failure and restores the
file. A mutant is

  killed        some test failed (or timed out) against it;
  SURVIVED      every test passed: a blind spot, unless it is marked equivalent;
  equivalent    it survived and is marked `equivalent` with the reason no input can tell it;
  build failed  it does not compile (a mistake the compiler catches for us);
  stale         its text is not in its file exactly once, so the list needs updating.

Usage: mutate.py [-j N] [--only NAME ...] [--list] [--mutants FILE] [--keep] ...
Exit status 1 when a mutant not marked equivalent survives, a marked one is killed, or the list
has stale entries. A developer's tool: it takes minutes, so it is not part of CI.
"""
import argparse
import concurrent.futures
import fnmatch
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import tomllib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def load_mutants(path):
    with open(path, "rb") as f:
        data = tomllib.load(f)
    mutants = data.get("mutant", [])
    seen = set()
    for m in mutants:
        missing = {"name", "file", "from", "to"} - m.keys()
        if missing:
            sys.exit(f"{path}: mutant {m.get('name', '?')} lacks {', '.join(sorted(missing))}")
        if m["name"] in seen:
            sys.exit(f"{path}: two mutants are named {m['name']}")
        seen.add(m["name"])
    return mutants


def stale_reason(m, source):
    """Why mutant `m` cannot be applied to the tree at `source`, or None."""
    path = os.path.join(source, m["file"])
    if not os.path.isfile(path):
        return f"{m['file']} does not exist"
    count = open(path, encoding="utf-8").read().count(m["from"])
    if count != 1:
        return f"its text occurs {count} times in {m['file']}"
    if m["from"] == m["to"]:
        return "it changes nothing"
    return None


def copy_tree(source, dest):
    files = subprocess.run(["git", "-C", source, "ls-files", "-z"], check=True,
                           stdout=subprocess.PIPE).stdout.decode().split("\0")
    for name in filter(None, files):
        src = os.path.join(source, name)
        if os.path.isfile(src):
            os.makedirs(os.path.dirname(os.path.join(dest, name)), exist_ok=True)
            shutil.copy2(src, os.path.join(dest, name))


class Workspace:
    """One copy of the tree with its own test build."""

    def __init__(self, base, index, args):
        self.src = os.path.join(base, f"tree{index}")
        self.build = os.path.join(base, f"build{index}")
        self.args = args
        copy_tree(args.source, self.src)

    def configure_and_check(self):
        gen = ["-G", "Ninja"] if shutil.which("ninja") else []
        cmd = ["cmake", "-S", self.src, "-B", self.build, *gen, "-DREMTOOLS_BUILD_TESTS=ON",
               "-DCMAKE_BUILD_TYPE=Release", *self.args.cmake_arg]
        if self._run(cmd).returncode != 0 or not self.compile()[0]:
            return "the unmutated tree does not configure and build"
        ok, failed = self.test()
        if not ok:
            return f"the unmutated tree fails {failed}"
        return None

    def _run(self, cmd, timeout=None):
        return subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                              timeout=timeout, text=True, errors="replace")

    def compile(self):
        p = self._run(["cmake", "--build", self.build, "-j", str(self.args.build_jobs)])
        return p.returncode == 0, p.stdout

    def test(self):
        """(passed, what failed)."""
        cmd = ["ctest", "--test-dir", self.build, "-LE", "slow", "-j", str(self.args.test_jobs),
               "--timeout", str(self.args.timeout)]
        if not self.args.every_failure:
            cmd.append("--stop-on-failure")
        try:
            p = self._run(cmd, timeout=self.args.timeout * 20)
        except subprocess.TimeoutExpired:
            return False, "(the whole suite timed out)"
        if p.returncode == 0:
            return True, ""
        failed = [f"{name} ({how.replace('***', ' ').strip()})" for name, how in
                  re.findall(r"Test\s+#\d+: (\S+) [ .]*(.*?)\s+[\d.]+ sec", p.stdout)
                  if how.strip() != "Passed"]
        if not self.args.every_failure:
            failed = failed[:3]
        return False, ", ".join(failed) or "ctest failed"

    def try_mutant(self, m):
        """(status, detail) for mutant `m`, the copy restored afterwards."""
        path = os.path.join(self.src, m["file"])
        original = open(path, encoding="utf-8").read()
        try:
            with open(path, "w", encoding="utf-8") as f:
                f.write(original.replace(m["from"], m["to"], 1))
            built, log = self.compile()
            if not built:
                errors = [line for line in log.splitlines() if "error" in line]
                detail = (errors[0] if errors else log[-300:]).strip()
                return "build failed", detail.replace(self.src + os.sep, "")
            passed, failed = self.test()
            return ("survived", "") if passed else ("killed", failed)
        finally:
            with open(path, "w", encoding="utf-8") as f:
                f.write(original)
            now = time.time()
            os.utime(path, (now, now))  # newer than anything built from the mutant


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("-j", "--jobs", type=int, default=2,
                    help="mutants run in parallel, each in its own copy (default 2)")
    ap.add_argument("--only", action="append", default=[], metavar="NAME",
                    help="run only mutants whose name matches NAME (a glob; repeatable)")
    ap.add_argument("--skip-equivalent", action="store_true",
                    help="do not run the mutants marked equivalent")
    ap.add_argument("--every-failure", action="store_true",
                    help="run the whole suite against each mutant and name every test that fails")
    ap.add_argument("--list", action="store_true", help="list the mutants and exit")
    ap.add_argument("--mutants", default=os.path.join(ROOT, "tools", "mutants.toml"))
    ap.add_argument("--source", default=ROOT, help="the tree to copy (default: this one)")
    ap.add_argument("--build-jobs", type=int, default=None,
                    help="compiler jobs per copy (default 6 / jobs, at least 1)")
    ap.add_argument("--test-jobs", type=int, default=3, help="ctest -j per copy (default 3)")
    ap.add_argument("--timeout", type=int, default=30, help="seconds per test (default 30)")
    ap.add_argument("--cmake-arg", action="append", default=[], metavar="ARG",
                    help="extra argument for the configure step, e.g. -DREMTOOLS_AVX2=OFF")
    ap.add_argument("--keep", action="store_true", help="keep the copies and their builds")
    args = ap.parse_args()
    args.source = os.path.abspath(args.source)
    if args.build_jobs is None:
        args.build_jobs = max(1, 6 // max(1, args.jobs))

    mutants = load_mutants(args.mutants)
    if args.only:
        mutants = [m for m in mutants if any(fnmatch.fnmatch(m["name"], p) for p in args.only)]
        if not mutants:
            sys.exit("no mutant matches " + " ".join(args.only))
    if args.skip_equivalent:
        mutants = [m for m in mutants if "equivalent" not in m]
    # A mutant of one system's side (`platform = "posix"`) runs only in a build of that side.
    platform = next((a.split("=", 1)[1] for a in args.cmake_arg
                     if a.startswith("-DREMTOOLS_PLATFORM=")), "linux")
    elsewhere = [m for m in mutants if m.get("platform", platform) != platform]
    for m in elsewhere:
        print(f"not built here: {m['name']} (run with --cmake-arg=-DREMTOOLS_PLATFORM="
              f"{m['platform']})")
    mutants = [m for m in mutants if m not in elsewhere]
    if args.list:
        for m in mutants:
            mark = "  (equivalent)" if "equivalent" in m else ""
            print(f"{m['name']:44} {m['file']}{mark}")
        return 0

    results = {}
    runnable = []
    for m in mutants:
        reason = stale_reason(m, args.source)
        if reason:
            results[m["name"]] = ("stale", reason)
        else:
            runnable.append(m)

    base = tempfile.mkdtemp(prefix="remtools-mutate-")
    lock = threading.Lock()
    start = time.monotonic()

    def report(m, status, detail):
        with lock:
            results[m["name"]] = (status, detail)
            shown = status
            if status == "survived":
                shown = "equivalent" if "equivalent" in m else "SURVIVED"
            n = sum(1 for s, _ in results.values() if s != "stale")
            print(f"[{n}/{len(runnable)} {time.monotonic() - start:5.0f}s] {shown:12} "
                  f"{m['name']}" + (f": {detail}" if detail else ""), flush=True)

    try:
        workers = max(1, min(args.jobs, len(runnable)))
        print(f"copying the tree and building it {workers} time(s) in {base}", flush=True)
        spaces = [Workspace(base, i, args) for i in range(workers)]
        with concurrent.futures.ThreadPoolExecutor(workers) as pool:
            problems = list(pool.map(Workspace.configure_and_check, spaces))
        if any(problems):
            print("cannot start: " + next(p for p in problems if p), file=sys.stderr)
            return 2
        # A mutant marked `alone` (the reason given) can take what the whole machine shares,
        # such as its process IDs, and fail whatever runs beside it: such mutants run first, one
        # at a time, with no other.
        for m in (m for m in runnable if "alone" in m):
            report(m, *spaces[0].try_mutant(m))
        queue = [m for m in runnable if "alone" not in m]

        def work(space):
            while True:
                with lock:
                    if not queue:
                        return
                    m = queue.pop(0)
                report(m, *space.try_mutant(m))

        with concurrent.futures.ThreadPoolExecutor(workers) as pool:
            list(pool.map(work, spaces))
    finally:
        if args.keep:
            print(f"copies kept in {base}")
        else:
            shutil.rmtree(base, ignore_errors=True)

    by_status = {}
    for m in mutants:
        status, detail = results[m["name"]]
        if status == "survived" and "equivalent" in m:
            status = "equivalent"
        elif status == "killed" and "equivalent" in m:
            status = "killed, though marked equivalent"
        by_status.setdefault(status, []).append((m, detail))
    print()
    for status in ("killed", "build failed", "equivalent", "survived",
                   "killed, though marked equivalent", "stale"):
        group = by_status.get(status, [])
        if not group:
            continue
        print(f"{status.upper() if status == 'survived' else status}: {len(group)}")
        for m, detail in group:
            why = m.get("equivalent", "") if status == "equivalent" else detail
            print(f"  {m['name']} ({m['file']})" + (f": {why}" if why else ""))
    bad = sum(len(by_status.get(s, [])) for s in
              ("survived", "killed, though marked equivalent", "stale"))
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
