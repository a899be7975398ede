#!/usr/bin/env python3
"""Every example in the README and in both manual pages gives the output shown.

An example block holds commands after "$ " and the lines they print, stdout and stderr
together. A command that is a bare program name is typed at a terminal: its next line is what
the user types.

Usage: examples.py SOURCE_DIR BUILD_DIR [--wrapper=COMMAND]

With --wrapper the commands find, in place of each program, a script that starts it as
COMMAND PROGRAM (an emulator).

The examples are sessions of a POSIX shell on a POSIX system (sh, /dev/full, a directory as
input): under a --wrapper for Windows programs they are skipped, with exit status 77.
"""
import os
import re
import shlex
import subprocess
import sys
import tempfile

SOURCE, BUILD = (os.path.abspath(a) for a in sys.argv[1:3])
WRAPPER = next((a[10:] for a in sys.argv[3:] if a.startswith("--wrapper=")), None)
PROGRAMS = ("leftrem", "rightrem")
if WRAPPER and os.path.exists(os.path.join(BUILD, "leftrem", "leftrem.exe")):
    print("SKIP: the examples are POSIX shell sessions; the Windows programs run under an emulator")
    sys.exit(77)


def readme_blocks():
    """The README's shell blocks that show a prompt; the set-up commands have none."""
    text = open(os.path.join(SOURCE, "README.md")).read()
    blocks = [b.splitlines() for b in re.findall(r"```sh\n(.*?)```", text, re.S)]
    return [b for b in blocks if any(line.startswith("$ ") for line in b)]


def man_blocks(prog):
    text = open(os.path.join(BUILD, "man", prog + ".1")).read()
    blocks = re.findall(r"^\.EX\n(.*?)^\.EE\n", text, re.S | re.M)
    unescape = lambda line: line.replace("\\-", "-").replace("\\(rs", "\\")
    return [[unescape(line) for line in b.splitlines()] for b in blocks]


def examples(lines):
    """(command, typed input, expected output) for each command of a block."""
    out = []
    for line in lines:
        if line.startswith("$ "):
            out.append([line[2:], None, []])
        elif out and out[-1][0] in PROGRAMS and out[-1][1] is None:
            out[-1][1] = line + "\n"
        elif out:
            out[-1][2].append(line)
    return out


def program_dirs(scratch):
    """The folders that hold what the commands run by the programs' names."""
    if WRAPPER is None:
        return [os.path.join(BUILD, p) for p in PROGRAMS]
    for p in PROGRAMS:
        script = os.path.join(scratch, p)
        with open(script, "w") as f:
            f.write(f'#!/bin/sh\nexec {WRAPPER} {shlex.quote(os.path.join(BUILD, p, p))} "$@"\n')
        os.chmod(script, 0o755)
    return [scratch]


sources = [("README", b) for b in readme_blocks()]
sources += [(f"{p}.1", b) for p in PROGRAMS for b in man_blocks(p)]
passed = failed = 0
with tempfile.TemporaryDirectory() as work, tempfile.TemporaryDirectory() as scratch:
    env = dict(os.environ)
    env["PATH"] = os.pathsep.join(program_dirs(scratch) + [env.get("PATH", "")])
    for where, block in sources:
        for command, typed, want in examples(block):
            p = subprocess.run(["sh", "-c", command], input=(typed or "").encode(), cwd=work,
                               env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                               timeout=120)
            got = p.stdout.decode(errors="replace").splitlines()
            if got == want:
                passed += 1
            else:
                failed += 1
                print(f"FAIL {where}: {command}\n  got  {got}\n  want {want}")
if passed == 0:
    failed += 1
    print("FAIL: no examples found")
print(f"{passed} passed, {failed} failed")
sys.exit(1 if failed else 0)
