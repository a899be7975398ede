#!/usr/bin/env python3
"""A number longer than 2^31 digits, generated into a pipe and never stored on disk.

The number is one block of digits repeated k times, so N = B * (1 + 10^L + ... + 10^(L(k-1)))
and N mod m follows from that geometric series, summed term by term modulo m.

Usage: huge.py PROGRAM [--wrapper=COMMAND]

With --wrapper the program runs as COMMAND PROGRAM (an emulator).
"""
import random
import shlex
import subprocess
import sys

PROG = sys.argv[1]
WRAPPER = [w for a in sys.argv[2:] if a.startswith("--wrapper=") for w in shlex.split(a[10:])]
EOL = "\r\n" if PROG.endswith(".exe") else "\n"
L = 1 << 20
K = (1 << 31) // L + 3  # 2^31 + 3 MiB digits
MODULI = [2147483647, -2147483648, 999999937]

rng = random.Random(31)
block = "".join(rng.choice("0123456789") for _ in range(L))
for m in MODULI:
    mag = abs(m)
    step = pow(10, L, mag)
    b = 0
    for i in range(0, L, 1000):  # the block's value mod m, without a big integer
        b = (b * pow(10, len(block[i:i + 1000]), mag) + int(block[i:i + 1000])) % mag
    want = 0
    for _ in range(K):
        want = (want * step + b) % mag

    p = subprocess.Popen([*WRAPPER, PROG], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE)
    data = block.encode()
    for _ in range(K):
        p.stdin.write(data)
    p.stdin.write(f" {m}\n".encode())
    p.stdin.close()
    out, err = p.stdout.read(), p.stderr.read()
    p.wait()
    if (out, err, p.returncode) != (f"{want}{EOL}".encode(), b"", 0):
        print(f"FAIL {PROG} mod {m}: got {out!r} {err!r} status {p.returncode}, want {want}")
        print("0 passed, 1 failed")
        sys.exit(1)
    print(f"{PROG}: {K * L} digits mod {m} = {want}")
print(f"{len(MODULI)} passed, 0 failed")
