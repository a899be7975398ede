#!/usr/bin/env python3
"""At a terminal: the answer comes as soon as the line that ends the modulus is typed, and the
end-of-file key ends the input the first time it is pressed at the start of a line.

The program reads a pseudo-terminal in canonical mode, as at a shell prompt; its standard output
and error are pipes, so what it writes and when can be watched apart from the echo. The
end-of-file key sends what is typed on its line so far without a newline; pressed at the start
of a line, it makes read(2) return 0 once, and the terminal stays open.

Usage: terminal.py PROGRAM [--sanitized] [--wrapper=COMMAND]
"""
import os
import select
import shlex
import subprocess
import sys
import termios
import time

PROG = sys.argv[1]
NAME = os.path.basename(PROG)
# An emulator that starts the program, in a cross build.
WRAPPER = [w for a in sys.argv if a.startswith("--wrapper=") for w in shlex.split(a[10:])]
if WRAPPER and not PROG.endswith(".exe"):
    # qemu-user hangs when a dynamically linked guest starts a thread: one CPU starts none.
    os.sched_setaffinity(0, {min(os.sched_getaffinity(0))})
# How long an answer may take to come, and how long a program that must still be waiting is
# watched for output.
WAIT = 20.0 if "--sanitized" in sys.argv else 5.0
QUIET = 0.3

results = []


class Terminal:
    def __init__(self):
        self.master, slave = os.openpty()
        attrs = termios.tcgetattr(slave)
        attrs[3] |= termios.ICANON
        termios.tcsetattr(slave, termios.TCSANOW, attrs)
        self.eof = attrs[6][termios.VEOF]
        self.p = subprocess.Popen([*WRAPPER, PROG], stdin=slave, stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE, start_new_session=True)
        os.close(slave)
        self.out = {self.p.stdout.fileno(): b"", self.p.stderr.fileno(): b""}
        self.open = set(self.out)

    def type(self, keys):
        """Types `keys`; EOF in the list stands for the end-of-file key."""
        for k in keys:
            os.write(self.master, self.eof if k is EOF else k)
            time.sleep(0.02)  # one key at a time, as a user would

    def collect(self, timeout, until):
        """Gathers the output until `until()` holds or `timeout` seconds pass; returns until()."""
        deadline = time.monotonic() + timeout
        while not until():
            left = deadline - time.monotonic()
            if left <= 0:
                return False
            if self.open:
                for fd in select.select(list(self.open), [], [], left)[0]:
                    chunk = os.read(fd, 4096)
                    self.out[fd] += chunk
                    if not chunk:
                        self.open.discard(fd)
            else:
                try:
                    self.p.wait(timeout=left)
                except subprocess.TimeoutExpired:
                    return False
        return True

    def stdout(self):
        return self.out[self.p.stdout.fileno()]

    def stderr(self):
        return self.out[self.p.stderr.fileno()]

    def finished(self):
        return not self.open and self.p.poll() is not None

    def close(self):
        if self.p.poll() is None:
            self.p.kill()
            self.p.wait()
        self.p.stdout.close()
        self.p.stderr.close()
        os.close(self.master)


EOF = object()


def session(case, steps, out, err_text, status, err_is_prefix=False):
    """Each step types its keys; a step marked "waits" must leave the program quiet and running,
    the last must end it with `out`, `err_text` (or one line that starts with it) and `status`
    within WAIT seconds."""
    t = Terminal()
    try:
        problem = None
        for keys, waits in steps:
            t.type(keys)
            if waits and t.collect(QUIET, lambda: t.stdout() or t.stderr() or t.finished()):
                problem = "answered before the input was complete"
                break
        else:
            if out and not t.collect(WAIT, lambda: t.stdout().endswith(b"\n")):
                problem = f"no line within {WAIT} s"
            elif not t.collect(WAIT, t.finished):
                problem = f"still running {WAIT} s after the input was complete"
        got = (t.stdout(), t.stderr(), t.p.poll())
        if err_is_prefix and got[1].startswith(err_text) and got[1].count(b"\n") == 1:
            got = (got[0], err_text, got[2])
        if problem is None and got != (out, err_text, status):
            problem = f"stdout {got[0]!r} stderr {got[1]!r} status {got[2]}"
    finally:
        t.close()
    results.append(problem is None)
    if problem:
        print(f"FAIL {NAME}: {case}: {problem}\n  want stdout {out!r} stderr {err_text!r} "
              f"status {status}")


def err(text):
    return f"{NAME}: {text}\n".encode()


WAITS, LAST = True, False
session("line typed with Enter, the terminal left open", [([b"17 5\n"], LAST)], b"2\n", b"", 0)
session("number and modulus on lines of their own",
        [([b"17\n"], WAITS), ([b"5\n"], LAST)], b"2\n", b"", 0)
session("end-of-file key at once", [([EOF], LAST)], b"0\n", b"", 0)
session("blank line, then the end-of-file key", [([b"  \n"], WAITS), ([EOF], LAST)],
        b"0\n", b"", 0)
session("number, Enter, then the end-of-file key", [([b"17\n"], WAITS), ([EOF], LAST)],
        b"", err("missing modulus"), 1)
# The first key sends "17" without ending the input; the number could still go on.
session("number, then the end-of-file key twice",
        [([b"17", EOF], WAITS), ([EOF], LAST)], b"", err("missing modulus"), 1)
session("modulus, then the end-of-file key twice",
        [([b"17 5", EOF], WAITS), ([EOF], LAST)], b"2\n", b"", 0)
session("the number goes on after the end-of-file key",
        [([b"17", EOF], WAITS), ([b"34 5\n"], LAST)], b"4\n", b"", 0)
# Refused as soon as the line arrives; how much of the token the message shows is the
# end-to-end tests' business.
session("invalid modulus", [([b"17 x\n"], LAST)], b"", err("invalid modulus: ")[:-1], 1,
        err_is_prefix=True)

failed = results.count(False)
print(f"{NAME}: {len(results) - failed} passed, {failed} failed")
sys.exit(1 if failed else 0)
