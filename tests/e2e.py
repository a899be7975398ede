#!/usr/bin/env python3
"""End-to-end: runs one built program on a table of inputs and checks stdout, stderr and status.

Usage: e2e.py PROGRAM FAULT_HELPER [--sanitized] [--wrapper=COMMAND] [--only=TEXT]

FAULT_HELPER is the LD_PRELOAD shim on POSIX, and on Windows the launcher that starts the
program in Windows' own settings (a standard handle missing, a non-blocking input pipe).

With --wrapper the program runs as COMMAND PROGRAM, COMMAND being an emulator. Under qemu-user
the fault shim reaches the emulated program through QEMU_SET_ENV, and the cases where the
emulator itself behaves differently are skipped. A PROGRAM ending in .exe is a Windows program:
its line ends in CR LF, and the cases that only POSIX can set up are skipped.

With --only the cases of the tables (TABLE, HOSTILE) whose names hold TEXT are the only ones
run, and the only checks reported; the few checks outside the tables still run, unreported.
`ctest -R e2e_leftrem -N -V` shows the command line to start from.
"""
import errno
import os
import random
import resource
import select
import shlex
import signal
import subprocess
import sys
import tempfile
import threading
import time

PROG = sys.argv[1]
SHIM = sys.argv[2]
SANITIZED = "--sanitized" in sys.argv
WRAPPER = [w for a in sys.argv if a.startswith("--wrapper=") for w in shlex.split(a[10:])]
ONLY = next((a[7:] for a in sys.argv if a.startswith("--only=")), None)
if WRAPPER and not PROG.endswith(".exe"):
    # qemu-user hangs when a dynamically linked guest starts a thread: one CPU starts none.
    os.sched_setaffinity(0, {min(os.sched_getaffinity(0))})
COMMAND = [*WRAPPER, PROG]
WINDOWS = PROG.endswith(".exe")
# qemu-arm and qemu-s390x do not always hand the SIGBUS of a vanished page to their guest's
# handler: they end the guest themselves ("uncaught target signal 7"). The cases of a file cut
# under the loop are skipped there; qemu-aarch64 hands it on.
CUTS_REACH_THE_PROGRAM = not (WRAPPER and
                              os.path.basename(WRAPPER[0]) in ("qemu-arm", "qemu-s390x"))
NAME = os.path.basename(PROG).removesuffix(".exe")


def err(text):
    return f"{NAME}: {text}\n".encode()


LONGEST_TOKEN = b"\x01\x1b\x7f\x80\x9b\xc0\xdf\xff" + bytes(range(0xe0, 0x100))


def native(text):
    """The program's one line as it writes it: the first newline is the system's line end."""
    return text.replace(b"\n", b"\r\n", 1) if WINDOWS else text


def posix_only(case, reason):
    """True where the case can be set up; elsewhere it is skipped, saying why."""
    if WINDOWS:
        print(f"SKIP {NAME}: {case}: {reason}")
    return not WINDOWS


# Windows' texts for its error codes, in its own English and in Wine's.
WINDOWS_TEXT = {
    6: ("The handle is invalid", "Invalid handle"),
    232: ("The pipe is being closed", "Pipe closed"),
    233: ("No process is on the other end of the pipe", "Pipe not connected"),
}


# (case, stdin, stdout, stderr, exit status)
TABLE = [
    ("one line", b"17 5\n", b"2\n", b"", 0),
    ("walkthrough", b"100 7\n", b"2\n", b"", 0),
    ("newlines between", b"17\n5\n", b"2\n", b"", 0),
    ("tabs and carriage returns", b"\t17\r\n\t5\r\n", b"2\n", b"", 0),
    ("every separator", b" \t\n\v\f\r17 \t\n\v\f\r5 \t\n", b"2\n", b"", 0),
    ("no final newline", b"17 5", b"2\n", b"", 0),
    ("empty input", b"", b"0\n", b"", 0),
    ("whitespace only", b" \n\t\r\n", b"0\n", b"", 0),
    ("zero", b"0 9", b"0\n", b"", 0),
    ("leading zeros", b"00017 5", b"2\n", b"", 0),
    ("plus sign", b"17 +5", b"2\n", b"", 0),
    ("negative modulus", b"17 -5", b"2\n", b"", 0),
    ("modulus stops at a letter", b"17 5x", b"2\n", b"", 0),
    ("later tokens ignored", b"17 5 99", b"2\n", b"", 0),
    ("hyphen-minus in the number", b"-1 7", b"-1\n", b"", 0),
    ("lone hyphen-minus", b"- 7", b"-3\n", b"", 0),
    ("twenty nines", b"9" * 20 + b" 7", b"1\n", b"", 0),
    ("largest modulus", b"9" * 50 + b" 2147483647",
     b"%d\n" % (int("9" * 50) % 2147483647), b"", 0),
    ("smallest modulus", b"9" * 50 + b" -2147483648", b"%d\n" % (int("9" * 50) % 2**31), b"", 0),
    ("missing modulus", b"17", b"", err("missing modulus"), 1),
    ("missing modulus after space", b"17 \n", b"", err("missing modulus"), 1),
    ("invalid modulus", b"17 abc def", b"", err("invalid modulus: abc"), 1),
    ("lone sign", b"17 -", b"", err("invalid modulus: -"), 1),
    ("escaped token", b"17 \x1b]0;pwned\x07\xff\n", b"",
     err("invalid modulus: \\x1b]0;pwned\\x07\\xff"), 1),
    ("token cut at 40 bytes", b"17 " + b"y" * 100, b"", err("invalid modulus: " + "y" * 40 + "..."),
     1),
    ("token of just 40 bytes", b"17 " + b"y" * 40 + b"\n", b"", err("invalid modulus: " + "y" * 40),
     1),
    ("out of range cut at 40 bytes", b"17 -" + b"9" * 60, b"",
     err("modulus out of range: -" + "9" * 39 + "..."), 1),
    ("out of range above", b"17 2147483648", b"", err("modulus out of range: 2147483648"), 1),
    ("out of range below", b"17 -2147483649", b"", err("modulus out of range: -2147483649"), 1),
    ("modulus is zero", b"17 0", b"", err("modulus is zero"), 1),
    ("modulus is minus zero", b"17 -000", b"", err("modulus is zero"), 1),
    # The widest lines: the largest result, the most negative one (each byte of the number
    # counts as its signed code minus 48, so these spell the digits of -2147483647), and the
    # longest diagnostic, a whole excerpt of bytes that each take four characters, cut.
    ("largest result", b"2147483647 -2147483648", b"2147483647\n", b"", 0),
    ("most negative result", b"./,),(-*,) -2147483648", b"-2147483647\n", b"", 0),
    ("longest diagnostic", b"17 " + LONGEST_TOKEN + b"\xff 5\n", b"",
     err("invalid modulus: " + "".join(f"\\x{c:02x}" for c in LONGEST_TOKEN) + "..."), 1),
]

results = []


def selected(case):
    return ONLY is None or ONLY in case


def check(case, got_out, got_err, got_status, out, err_text, status):
    """err_text may be a tuple of the texts that are each right."""
    if not selected(case):
        return
    out = native(out)
    err_text = tuple(map(native, err_text)) if isinstance(err_text, tuple) else native(err_text)
    right_err = got_err in err_text if isinstance(err_text, tuple) else got_err == err_text
    ok = right_err and (got_out, got_status) == (out, status)
    results.append(ok)
    if not ok:
        print(f"FAIL {NAME}: {case}\n  stdout {got_out!r} (want {out!r})\n"
              f"  stderr {got_err!r} (want {err_text!r})\n  status {got_status} (want {status})")


def fault_env(faults):
    """The environment that loads the fault shim with `faults` set; None for no faults."""
    if not faults:
        return None
    env = dict(os.environ, **faults)
    if WRAPPER:  # for the emulated program, not for the emulator
        env["QEMU_SET_ENV"] = "LD_PRELOAD=" + SHIM
    else:
        env["LD_PRELOAD"] = SHIM
    # The sanitizer runtime wants to be loaded first; the shim only wraps two calls.
    env["ASAN_OPTIONS"] = env.get("ASAN_OPTIONS", "") + ":verify_asan_link_order=0"
    return env


def run(stdin=None, data=None, stdout=subprocess.PIPE, args=(), preexec=None, faults=None):
    p = subprocess.run([*COMMAND, *args], input=data, stdin=stdin, stdout=stdout,
                       stderr=subprocess.PIPE, preexec_fn=preexec, timeout=60,
                       env=fault_env(faults))
    return (p.stdout if stdout == subprocess.PIPE else b""), p.stderr, p.returncode


for case, data, out, err_text, status in TABLE:
    if selected(case):
        check(case, *run(data=data), out, err_text, status)

check("arguments ignored", *run(data=b"17 5\n", args=("--help", "-x", "file")), b"2\n", b"", 0)

def mod(digits, m):
    r = 0
    for i in range(0, len(digits), 1000):
        chunk = digits[i:i + 1000]
        r = (r * 10 ** len(chunk) + int(chunk)) % m
    return r


number = "".join(str((i * 7919) % 10) for i in range(1_000_003))
check("a million digits through a pipe", *run(data=f"{number} 2147483629\n".encode()),
      b"%d\n" % mod(number, 2147483629), b"", 0)

with tempfile.TemporaryFile() as f:
    f.write(b"999 100 7\n")
    f.seek(4)  # the input starts where the descriptor stands
    check("regular file from its offset", *run(stdin=f), b"2\n", b"", 0)

def file_then_rest(content, offset=0, hole=0):
    """Runs the program and then cat on one open file: cat shows what was left unread. The file
    starts with a hole of `hole` bytes, the content after it; the program starts at `offset` in
    the content."""
    with tempfile.TemporaryFile() as f:
        f.seek(hole)
        f.write(content)
        f.seek(hole + offset)
        p = subprocess.run(["sh", "-c", '"$@"; s=$?; cat; exit $s', "sh", *COMMAND], stdin=f,
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
        return p.stdout, p.stderr, p.returncode


big = number[:2_000_000].encode()
big_rem = b"%d\n" % mod(number[:2_000_000], 999999937)
check("small file leaves the rest unread", *file_then_rest(b"100 7\nrest\n"), b"2\n\nrest\n", b"", 0)
check("small file, modulus ends at a letter", *file_then_rest(b"100 7x y"), b"2\nx y", b"", 0)
# A refused token stops at the 40th byte of its excerpt, which is the last one taken: the 41st
# and whatever follows it are left, the space after a token of exactly 40 bytes too. A longer
# token's excerpt is marked as cut. The rest ends in no newline: on Windows the program's own
# line end is CR LF, and there is no line of the program's here.
for what, token, at in (("invalid", b"y" * 50, 40), ("invalid", b"y" * 41, 40),
                        ("invalid", b"y" * 40, 40), ("out of range", b"-" + b"9" * 45, 40)):
    for name, head in (("small file", b"17 "), ("mapped file", b" " + big + b"\n")):
        excerpt = token[:at].decode()
        check(f"{name}, {what} token of {len(token)} bytes leaves the rest unread",
              *file_then_rest(head + token + b" rest"), token[at:] + b" rest",
              err(f"{'invalid modulus' if what == 'invalid' else 'modulus out of range'}: "
                  f"{excerpt}{'...' if len(token) > at else ''}"), 1)
check("mapped file leaves the rest unread", *file_then_rest(b" " + big + b" 999999937\nrest"),
      big_rem + b"\nrest", b"", 0)
check("mapped file from its offset", *file_then_rest(b"x" * 5000 + big + b" 999999937", 5000),
      big_rem, b"", 0)
check("mapped file without a modulus", *file_then_rest(big + b"\n\n"), b"",
      err("missing modulus"), 1)
# Positions past 4 GiB, in a sparse file: only 64-bit offsets find the input and leave the rest.
check("file from an offset past 4 GiB", *file_then_rest(b"100 7\nrest", hole=5 << 30),
      b"2\n\nrest", b"", 0)

# Before the offset stand valid lines, so a mapping from the file's start or from the offset's
# page start gives another line; the file ends inside a page, on a page boundary, or one byte
# past one.
PAGE = os.sysconf("SC_PAGE_SIZE")
for offset in (5, 5000):
    before = (b"17 5\n" * 1000)[:offset]
    check(f"mapped file from offset {offset}, valid lines before it",
          *file_then_rest(before + big + b" 999999937\nrest", offset), big_rem + b"\nrest", b"", 0)
    for end_in_page in (0, 1):
        tail = b" 999999937"
        n = 1_000_000 - (offset + 1_000_000 + len(tail) - end_in_page) % PAGE
        digits = number[:n]
        content = before + digits.encode() + tail
        assert len(content) % PAGE == end_in_page
        check(f"mapped file from offset {offset}, modulus ending {end_in_page} into a page",
              *file_then_rest(content, offset), b"%d\n" % mod(digits, 999999937), b"", 0)


def cut_short_under_the_loop():
    """The file shrinks after the scan, when the reader moves the descriptor past the modulus:
    the pages under the loop are gone."""
    with tempfile.NamedTemporaryFile() as f:
        f.write(b"x" * 5000 + big + b" 7\nrest")
        f.flush()
        f.seek(5000)
        return run(stdin=f, faults={"FAULT_TRUNCATE_ON_SEEK": f.name})

if posix_only("stdin is a directory", "Windows opens no directory as standard input"):
    fd = os.open("/", os.O_RDONLY)
    check("stdin is a directory", *run(stdin=fd), b"",
          err("cannot read standard input: " + os.strerror(errno.EISDIR)), 1)
    os.close(fd)

if posix_only("stdout is /dev/full", "Windows has no device that is always full"):
    with open("/dev/full", "wb") as full:
        check("stdout is /dev/full", *run(data=b"17 5\n", stdout=full), b"",
              err("cannot write standard output: " + os.strerror(errno.ENOSPC)), 1)


EIO_TEXT = err("cannot read standard input: " + os.strerror(errno.EIO))


def launched(mode, data=b"17 5\n"):
    """Windows: the program started by SHIM, the launcher, in the setting `mode` names."""
    # Wine shows the Unix root as the drive Z:.
    prog = "Z:" + PROG.replace("/", "\\") if WRAPPER and PROG.startswith("/") else PROG
    p = subprocess.run([*WRAPPER, SHIM, mode, prog], input=data, capture_output=True,
                       timeout=60)
    return p.stdout, p.stderr, p.returncode


def windows_err(text, *codes):
    return tuple(err(f"{text}: {t}") for code in codes for t in WINDOWS_TEXT[code])


if WINDOWS:
    check("stdin is closed", *launched("no-input"), b"",
          windows_err("cannot read standard input", 6), 1)
    check("stdout is closed", *launched("no-output"), b"",
          windows_err("cannot write standard output", 6), 1)
    check("stdin is a non-blocking pipe, fed slowly",
          *launched("nowait-input", b"  12345678901234567890\t97\r\n"),
          b"%d\n" % (12345678901234567890 % 97), b"", 0)
else:
    check("stdin is closed", *run(preexec=lambda: os.close(0)), b"",
          err("cannot read standard input: " + os.strerror(errno.EBADF)), 1)
    check("stdout is closed", *run(data=b"17 5\n", stdout=None, preexec=lambda: os.close(1)),
          b"", err("cannot write standard output: " + os.strerror(errno.EBADF)), 1)

if posix_only("read and write faults", "the LD_PRELOAD shim wraps the C library's read and "
              "write, which a Windows program does not call"):
    check("read error inside the number", *run(data=b"1" * 5000 + b" 7\n",
                                               faults={"FAULT_READ_EIO_AFTER": "1000"}),
          b"", EIO_TEXT, 1)
    check("read error inside a number long enough for a second thread",
          *run(data=b"1" * (3 << 20) + b" 7\n", faults={"FAULT_READ_EIO_AFTER": str(5 << 19)}),
          b"", EIO_TEXT, 1)
    check("read error inside the modulus", *run(data=b"1" * 5000 + b" 123456\n",
                                                faults={"FAULT_READ_EIO_AFTER": "5003"}),
          b"", EIO_TEXT, 1)
    if CUTS_REACH_THE_PROGRAM:
        check("mapped file cut short under the loop", *cut_short_under_the_loop(), b"",
              EIO_TEXT, 1)
    check("read error after the answer is known", *run(data=b"100 7\nmore",
                                                       faults={"FAULT_READ_EIO_AFTER": "6"}),
          b"2\n", b"", 0)
    check("interrupted reads and writes", *run(data=b"100 7\n", faults={"FAULT_EINTR": "1"}),
          b"2\n", b"", 0)
    check("short writes", *run(data=b"123456789 1000000007\n",
                               faults={"FAULT_SHORT_WRITES": "1"}),
          b"123456789\n", b"", 0)


def broken_pipe():
    """stdout is a pipe nobody reads: SIGPIPE ends the program, as for any filter. Windows has
    no SIGPIPE: there the write fails (ERROR_NO_DATA; Wine says the pipe is not connected)."""
    r, w = os.pipe()
    os.close(r)
    p = subprocess.run(COMMAND, input=b"17 5\n", stdout=w, stderr=subprocess.PIPE, timeout=60)
    os.close(w)
    return b"", p.stderr, p.returncode


if WINDOWS:
    check("stdout is a pipe with no reader", *broken_pipe(), b"",
          windows_err("cannot write standard output", 232, 233), 1)
else:
    check("stdout is a pipe with no reader", *broken_pipe(), b"", b"", -signal.SIGPIPE)


def full_pipe_drained_later(nonblocking=False):
    """stdout is a pipe that is full when the line comes, drained later: the write waits until
    it drains, whether the pipe blocks or was left non-blocking by another process."""
    r, w = os.pipe()
    os.set_blocking(w, False)
    filled = 0
    try:
        while True:
            filled += os.write(w, b"." * 65536)
    except BlockingIOError:
        pass
    os.set_blocking(w, not nonblocking)
    p = subprocess.Popen(COMMAND, stdin=subprocess.PIPE, stdout=w, stderr=subprocess.PIPE)
    os.close(w)
    try:
        p.stdin.write(b"17 5\n")
        p.stdin.close()
    except BrokenPipeError:  # it gave up before reading
        pass
    time.sleep(1)  # long enough for the program to reach its write
    out = b""
    while chunk := os.read(r, 1 << 16):
        out += chunk
    os.close(r)
    p.wait(timeout=60)
    return out[filled:] if out[:filled] == b"." * filled else out, p.stderr.read(), p.returncode


check("stdout is a full pipe drained later", *full_pipe_drained_later(), b"2\n", b"", 0)


def run_fed(chunks, pause=0.0, preexec=None, faults=None):
    """Runs the program while a second thread writes `chunks` into its input, one write each."""
    p = subprocess.Popen(COMMAND, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE, preexec_fn=preexec, env=fault_env(faults))

    def feed():
        try:
            for chunk in chunks:
                p.stdin.write(chunk)
                p.stdin.flush()
                if pause:
                    time.sleep(pause)
            p.stdin.close()
        except BrokenPipeError:  # the program may stop reading early
            pass

    t = threading.Thread(target=feed)
    t.start()
    out, e = p.stdout.read(), p.stderr.read()
    p.wait(timeout=60)
    t.join()
    return out, e, p.returncode


def out_of_memory(faults=None):
    """A number whose packed store (0.42 bytes a digit) is larger than the address space
    allowed, fed from a generator through a pipe."""
    limit = 128 << 20
    block = b"1234567890" * 100_000
    chunks = [block] * (3 * limit // len(block)) + [b" 7\n"]
    return run_fed(chunks, preexec=lambda: resource.setrlimit(resource.RLIMIT_AS, (limit, limit)),
                   faults=faults)


if WRAPPER and not WINDOWS:
    print(f"SKIP {NAME}: out of memory (the emulator maps the program within the cap itself)")
elif SANITIZED:
    print(f"SKIP {NAME}: out of memory: the sanitizers reserve more address space than the cap")
elif posix_only("out of memory", "Windows has no address-space limit to set for a child"):
    check("out of memory", *out_of_memory(), b"", err("out of memory reading the number"), 1)
    # The memory ran out for bytes that came before the failed read: that is what is told.
    check("out of memory, then a read error",
          *out_of_memory({"FAULT_READ_EIO_AFTER": str(3 * (128 << 20) - (1 << 20))}), b"",
          err("out of memory reading the number"), 1)


def arrival(data, pieces, pause=0.0):
    """The same input written in the given pieces; the line must not depend on them."""
    ends = [0]
    for n in pieces:
        ends.append(min(ends[-1] + n, len(data)))
    ends.append(len(data))
    return run_fed([data[a:b] for a, b in zip(ends, ends[1:]) if b > a], pause)


short = b"  12345678901234567890\t97\r\n"
check("one byte at a time", *arrival(short, [1] * len(short), 0.001), b"%d\n" % (12345678901234567890 % 97), b"", 0)
rng = random.Random(5)
medium = number[:3_000_000].encode() + b"\n-2147483648 tail"
medium_rem = b"%d\n" % mod(number[:3_000_000], 2**31)
check("random pieces", *arrival(medium, [rng.randint(1, 100_000) for _ in range(200)]),
      medium_rem, b"", 0)
check("one block", *arrival(medium, [len(medium)]), medium_rem, b"", 0)


def answer_while_open(number=b"17"):
    """The line comes once the modulus token has ended, while the input stays open."""
    p = subprocess.Popen(COMMAND, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE)
    try:
        p.stdin.write(number + b" 5")
        p.stdin.flush()
        early = select.select([p.stdout], [], [], 0.3)[0]  # "5" may still go on: no answer yet
        p.stdin.write(b"0\n")
        p.stdin.flush()
        ready = select.select([p.stdout], [], [], 10)[0]
        line = p.stdout.readline() if ready else b""
        p.wait(timeout=10)  # it exits with the input still open
        return (b"early" if early else line), p.stderr.read(), p.returncode
    finally:
        p.kill()
        p.stdin.close()


check("answers while the input stays open", *answer_while_open(), b"17\n", b"", 0)
# Long enough to be packed on a thread of its own behind the reader: 3 million ones leave 11.
check("a long number answered while the input stays open",
      *answer_while_open(b"1" * 3_000_000), b"11\n", b"", 0)


# Hostile environments: what a parent process may leave behind, and files that change under
# the programs. (case, function giving stdout, stderr, status, expected stdout, stderr, status)


def nonblocking_input(terminal):
    """stdin is a pipe or a terminal that another process made non-blocking; the line comes
    after a pause."""
    if terminal:
        w, r = os.openpty()
    else:
        r, w = os.pipe()
    os.set_blocking(r, False)
    p = subprocess.Popen(COMMAND, stdin=r, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    os.close(r)
    time.sleep(0.3)
    try:
        os.write(w, b"100 7\n")
    except BrokenPipeError:  # it gave up before the writer came
        pass
    out, e = p.communicate(timeout=60)
    os.close(w)
    return out, e, p.returncode


def cut_under(cut, digits, one_pass, preexec=None, once_mapped=False):
    """A mapped file cut to `cut` bytes as it is read. A file of just the number and the
    modulus is read in one pass, and is cut as that pass starts; one with more after the
    modulus is scanned first, and cut between the scan and the fold. `once_mapped` cuts either
    just after it is mapped, before any of it is read."""
    with tempfile.NamedTemporaryFile() as f:
        f.write(digits + (b" 7\n" if one_pass else b" 7\nrest\n"))
        f.flush()
        f.seek(0)
        when = "FAULT_TRUNCATE_ON_GUARD" if one_pass else "FAULT_TRUNCATE_ON_SEEK"
        if once_mapped:
            when = "FAULT_TRUNCATE_ON_MAP"
        return run(stdin=f, preexec=preexec,
                   faults={when: f.name, "FAULT_TRUNCATE_AT": str(cut(len(digits)))})


def block_sigbus():
    signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGBUS})


# The number ends 2000 bytes into a page; the cut 100 bytes before its end leaves that page
# mapped, and the system shows zero bytes where the number was.
last_page_digits = number[: 64 * PAGE + 2000].encode()


def sigbus_sent_while_mapped():
    """Another process sends SIGBUS while a mapped file is read: the default action ends us."""
    with tempfile.TemporaryFile() as f:
        f.write(big + b" 7\n")
        f.seek(0)
        # The sanitizers would take the signal for their own report.
        return run(stdin=f, faults={"FAULT_SIGBUS_SELF": "1", "ASAN_OPTIONS": "handle_sigbus=0",
                                    "TSAN_OPTIONS": "handle_sigbus=0"})


def open_pipe(data):
    """`data` written to a pipe that stays open: the refusal must come without more input."""
    p = subprocess.Popen(COMMAND, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE)
    try:
        p.stdin.write(data)
        p.stdin.flush()
        p.wait(timeout=10)
        return p.stdout.read(), p.stderr.read(), p.returncode
    except subprocess.TimeoutExpired:
        return b"", b"no answer while the input stayed open", None
    finally:
        p.kill()
        p.stdin.close()


def repeated_mod(block, size, m):
    """The first `size` bytes of `block` repeated, as the programs read them, mod m, without
    building them; each byte counts as its code minus 48, which must not be negative."""
    k, r = divmod(size, len(block))

    def value(text):
        v = 0
        for c in text.encode():
            v = (v * 10 + c - 48) % m
        return v

    def series(q, n):  # 1 + q + ... + q^(n-1), mod m
        if n == 0:
            return 0
        if n % 2:
            return (1 + q * series(q, n - 1)) % m
        return series(q, n // 2) * (1 + pow(q, n // 2, m)) % m

    whole = value(block) * series(pow(10, len(block), m), k) % m
    return (whole * pow(10, r, m) + value(block[:r])) % m


def under_address_limit(limit, size, pattern="1234567890", kind=resource.RLIMIT_AS,
                        address_cap=None):
    """A number of `size` bytes of `pattern` repeated, through a pipe, under an address-space
    limit (or another limit of that kind), and under `address_cap` bytes of address space or
    the lower limit already set."""
    block = pattern.encode() * (1_000_000 // len(pattern))
    chunks = [block] * (size // len(block)) + [block[: size % len(block)], b" 7\n"]

    def limits():
        if address_cap is not None:
            hard = resource.getrlimit(resource.RLIMIT_AS)[1]
            cap = address_cap if hard == resource.RLIM_INFINITY else min(address_cap, hard)
            resource.setrlimit(resource.RLIMIT_AS, (cap, cap))
        resource.setrlimit(kind, (limit, limit))

    return run_fed(chunks, preexec=limits)


# Refusals that come at once, on every system.
HOSTILE = [
    ("invalid modulus on an open pipe", lambda: open_pipe(b"17 x"), b"",
     err("invalid modulus: x"), 1),
    ("out of range on an open pipe", lambda: open_pipe(b"17 -21474836480"), b"",
     err("modulus out of range: -21474836480"), 1),
    ("leading zeros cut from the excerpt", lambda: run(data=b"17 " + b"0" * 50 + b"2147483648"),
     b"", err("modulus out of range: 0...2147483648"), 1),
]
# What only a POSIX parent leaves behind (non-blocking descriptors, signal masks), and mapped
# files cut by the shim.
POSIX_HOSTILE = [
    ("non-blocking pipe, late writer", lambda: nonblocking_input(False), b"2\n", b"", 0),
    ("non-blocking full output pipe", lambda: full_pipe_drained_later(nonblocking=True), b"2\n",
     b"", 0),
    ("non-blocking terminal", lambda: nonblocking_input(True), b"2\n", b"", 0),
    *[(f"file cut inside the number's last page, {way}",
       lambda one=one: cut_under(lambda n: n - 100, last_page_digits, one), b"", EIO_TEXT, 1)
      for way, one in (("one pass", True), ("two passes", False))],
    *[(f"file cut short with SIGBUS blocked, {way}",
       lambda one=one: cut_under(lambda n: n // 2 // PAGE * PAGE, big, one, preexec=block_sigbus),
       b"", EIO_TEXT, 1)
      for way, one in (("one pass", True), ("two passes", False)) if CUTS_REACH_THE_PROGRAM],
    # Cut before anything of the mapping is read, even the end that the one pass looks at
    # first: to nothing or into the number, the read failure; just after the modulus, the
    # file's answer.
    *[(f"file cut to {where} once mapped, {way}{blocked}",
       lambda one=one, cut=cut, pre=pre: cut_under(cut, big, one, preexec=pre, once_mapped=True),
       *outcome)
      for way, one in (("one pass", True), ("two passes", False))
      for blocked, pre in (("", None), (", SIGBUS blocked", block_sigbus))
      for where, cut, outcome in (
          ("nothing", lambda n: 0, (b"", EIO_TEXT, 1)),
          ("half the number", lambda n: n // 2 // PAGE * PAGE, (b"", EIO_TEXT, 1)),
          ("the modulus's end", lambda n: n + 2, (b"%d\n" % mod(big.decode(), 7), b"", 0)))
      if CUTS_REACH_THE_PROGRAM or outcome[2] == 0],
    ("SIGBUS sent while a mapped file is read", sigbus_sent_while_mapped, b"",
     # qemu-user tells of the signal that ends its guest.
     (b"", b"qemu: uncaught target signal 7 (Bus error) - core dumped\n") if WRAPPER else b"",
     -signal.SIGBUS),
]
if posix_only("hostile environments", "they are what a POSIX parent or the LD_PRELOAD shim sets "
              "up, and Windows maps no file"):
    HOSTILE += POSIX_HOSTILE
# O_DIRECT, which a parent may have set on what it hands over: a file's reads then take only
# aligned blocks, here from an offset that is not one; a pipe's come a packet (a write) at a
# time, and a read with no room for all of a packet drops the rest of it.
DIRECT_DIGITS = number * 3
DIRECT_INPUT = f"{DIRECT_DIGITS} 2147483647\n".encode()


def direct_file():
    with tempfile.NamedTemporaryFile(dir=".") as f:
        f.write(b"55555\n" + DIRECT_INPUT)
        f.flush()
        fd = os.open(f.name, os.O_RDONLY | os.O_DIRECT)
        try:
            os.lseek(fd, 6, os.SEEK_SET)
            return run(stdin=fd)
        finally:
            os.close(fd)


def packet_pipe():
    r, w = os.pipe2(os.O_DIRECT)
    p = subprocess.Popen(COMMAND, stdin=r, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    os.close(r)

    def feed():
        sizes = (7, 1, 150, 4096, 1000, 3000, 2)
        at = k = 0
        try:
            while at < len(DIRECT_INPUT):
                n = sizes[k % len(sizes)]
                os.write(w, DIRECT_INPUT[at:at + n])
                at, k = at + n, k + 1
        except BrokenPipeError:
            pass
        finally:
            os.close(w)

    t = threading.Thread(target=feed)
    t.start()
    out, e = p.communicate(timeout=60)
    t.join()
    return out, e, p.returncode


def direct_supported():
    """Whether this system and the file system here take O_DIRECT on a file and on a pipe."""
    if not hasattr(os, "O_DIRECT") or not hasattr(os, "pipe2") or WINDOWS:
        return False
    try:
        with tempfile.NamedTemporaryFile(dir=".") as f:
            os.close(os.open(f.name, os.O_RDONLY | os.O_DIRECT))
        for fd in os.pipe2(os.O_DIRECT):
            os.close(fd)
    except OSError:
        return False
    return True


if direct_supported():
    DIRECT_LINE = b"%d\n" % mod(DIRECT_DIGITS, 2147483647)
    HOSTILE += [
        ("a file opened with O_DIRECT, from an unaligned offset", direct_file, DIRECT_LINE, b"", 0),
        ("a pipe in packet mode (O_DIRECT), packets of many sizes", packet_pipe, DIRECT_LINE, b"",
         0),
    ]
else:
    print(f"SKIP {NAME}: O_DIRECT: this system or file system does not take it")

if not CUTS_REACH_THE_PROGRAM:
    print(f"SKIP {NAME}: files cut under the loop: the emulator ends its guest at the SIGBUS of a "
          "vanished page")
if WRAPPER and not WINDOWS:
    print(f"SKIP {NAME}: 0.4 of an address-space limit (the emulator maps the program within "
          "the cap itself)")
elif not SANITIZED and not WINDOWS:  # the sanitizers reserve more address space than that
    # The store takes 8 bytes for 19 digits: 0.4 of the limit holds 0.95 of it in digits.
    LIMIT = 320 << 20
    SIZE = LIMIT * 2 // 5 * 19 // 8
    HOSTILE.append(("0.4 of an address-space limit", lambda: under_address_limit(LIMIT, SIZE),
                    b"%d\n" % repeated_mod("1234567890", SIZE, 7), b"", 0))
    # Past half of the limit a doubled buffer no longer fits: the buffer must grow by less. A
    # letter in every block of the packed form keeps the whole number as it came.
    RAW_LIMIT = 192 << 20
    NEAR = RAW_LIMIT * 3 // 4
    RAW = "1234567890" * 15 + "1x"
    HOSTILE.append(("0.75 of an address-space limit, kept as it came",
                    lambda: under_address_limit(RAW_LIMIT, NEAR, RAW),
                    b"%d\n" % repeated_mod(RAW, NEAR, 7), b"", 0))
    # A limit on the data written counts only what the store opens, not what it reserves: the
    # store must open less than double where double does not fit.
    DATA_LIMIT = 128 << 20
    DATA_SIZE = DATA_LIMIT * 3 // 4 * 19 // 8
    HOSTILE.append(("a packed store of 0.75 of a data-size limit",
                    lambda: under_address_limit(DATA_LIMIT, DATA_SIZE, kind=resource.RLIMIT_DATA),
                    b"%d\n" % repeated_mod("1234567890", DATA_SIZE, 7), b"", 0))
    # An address-space limit far above it must leave the data-size limit in force: where a
    # reservation took nearly all the address space, the system could let a step past it.
    HOSTILE.append(("a packed store of 0.75 of a data-size limit under 64 GiB of address space",
                    lambda: under_address_limit(DATA_LIMIT, DATA_SIZE, kind=resource.RLIMIT_DATA,
                                                address_cap=64 << 30),
                    b"%d\n" % repeated_mod("1234567890", DATA_SIZE, 7), b"", 0))
    # Past the smaller step the store grows again, from where that step ended.
    REGROWN_SIZE = DATA_LIMIT * 4 // 5 * 19 // 8
    HOSTILE.append(("a packed store of 0.8 of a data-size limit, grown past a smaller step",
                    lambda: under_address_limit(DATA_LIMIT, REGROWN_SIZE,
                                                kind=resource.RLIMIT_DATA),
                    b"%d\n" % repeated_mod("1234567890", REGROWN_SIZE, 7), b"", 0))

# A mapped number long enough to be split over the CPUs that the process may use: the same line
# on one CPU and on several, and a cut while the threads read it is still the read failure.
CPUS = sorted(os.sched_getaffinity(0)) if hasattr(os, "sched_getaffinity") else []
split_digits = (number * 30)[:30_000_003].encode()
split_mixed = split_digits[:20_000_000] + b"-" + split_digits[20_000_001:]


def on_cpus(count, digits, modulus, cut=None, trailer=b"", restore=False):
    with tempfile.NamedTemporaryFile() as f:
        f.write(digits + b" %d\n" % modulus + trailer)
        f.flush()
        f.seek(0)
        faults = None
        if cut is not None:
            when = "FAULT_TRUNCATE_ON_SEEK" if trailer else "FAULT_TRUNCATE_ON_GUARD"
            faults = {when: f.name, "FAULT_TRUNCATE_AT": str(cut),
                      "FAULT_RESTORE_ON_FSTAT": str(int(restore))}
        return run(stdin=f, faults=faults,
                   preexec=lambda: os.sched_setaffinity(0, CPUS[:count]))


if CPUS:
    want = b"%d\n" % mod(split_digits.decode(), 2147483647)
    for count in sorted({1, 2, 3, 7, len(CPUS)}):
        if count <= len(CPUS):
            HOSTILE.append((f"a long mapped number on {count} CPUs",
                            lambda c=count: on_cpus(c, split_digits, 2147483647), want, b"", 0))
    # With a byte that is not a digit, the line on one CPU is the reference.
    mixed_want = on_cpus(1, split_mixed, -999999937)[0].replace(b"\r\n", b"\n")
    for count in sorted({2, 3, 7, len(CPUS)}):
        if count <= len(CPUS):
            HOSTILE.append((f"a long mapped number with a sign inside on {count} CPUs",
                            lambda c=count: on_cpus(c, split_mixed, -999999937), mixed_want, b"",
                            0))
    # Letters, of value 10 ... 79, one byte in ten: the value of the digits v % 10 plus ten
    # times that of the digits v / 10, in one pass and in two, on one CPU and on all.
    letters = bytearray(split_digits)
    letters[::10] = (b"abcdefghijklmnopqrstuvwxyzXYZ:" * (len(letters) // 300 + 1))[
        :len(letters[::10])]
    letters = bytes(letters)
    units = bytes.maketrans(bytes(range(48, 128)), bytes(48 + v % 10 for v in range(80)))
    tens = bytes.maketrans(bytes(range(48, 128)), bytes(48 + v // 10 for v in range(80)))
    letters_want = b"%d\n" % ((mod(letters.translate(units).decode(), 999999937) +
                               10 * mod(letters.translate(tens).decode(), 999999937)) % 999999937)
    for way, trailer in (("one pass", b""), ("two passes", b"rest\n")):
        for count in sorted({1, len(CPUS)}):
            HOSTILE.append((f"a long mapped number of digits and letters on {count} CPUs, {way}",
                            lambda c=count, t=trailer: on_cpus(c, letters, -999999937, None, t),
                            letters_want, b"", 0))
    half = len(split_digits) // 2 // PAGE * PAGE
    for way, trailer in (("one pass", b""), ("two passes", b"rest\n")):
        if not WINDOWS and CUTS_REACH_THE_PROGRAM:
            HOSTILE.append((f"a mapped file cut while the threads read it, {way}",
                            lambda t=trailer: on_cpus(len(CPUS), split_digits, 7, half, t),
                            b"", EIO_TEXT, 1))
            # The size comes back before the program looks at it again: only the faults of
            # the threads that met the vanished pages tell.
            HOSTILE.append((f"a mapped file cut and restored while the threads read it, {way}",
                            lambda t=trailer: on_cpus(len(CPUS), split_digits, 7, half, t,
                                                      restore=True),
                            b"", EIO_TEXT, 1))
        HOSTILE.append((f"a long mapped number on all CPUs, {way}",
                        lambda t=trailer: on_cpus(len(CPUS), split_digits, 7, None, t),
                        b"%d\n" % mod(split_digits.decode(), 7), b"", 0))

for case, produce, out, err_text, status in HOSTILE:
    if selected(case):
        check(case, *produce(), out, err_text, status)

failed = results.count(False)
print(f"{NAME}: {len(results) - failed} passed, {failed} failed")
sys.exit(1 if failed else 0)
