#!/usr/bin/env python3
"""Installs to a scratch prefix, runs the installed programs and reads the installed pages;
then builds the TGZ and DEB packages and checks that they hold the same files: the programs,
the pages, the copyright file and the changelog. A Windows build
(its programs end in .exe) installs its pages as text, and its package is one ZIP.

Usage: install_test.py BUILD_DIR [--wrapper=COMMAND]

With --wrapper the installed programs run as COMMAND PROGRAM (an emulator).
"""
import glob
import os
import shlex
import subprocess
import sys
import tempfile
import zipfile

BUILD = sys.argv[1]
WRAPPER = [w for a in sys.argv[2:] if a.startswith("--wrapper=") for w in shlex.split(a[10:])]
failed = []


def windows_install():
    """The programs answer with CR LF, the pages are text, the ZIP holds the same files."""
    want = ["bin/leftrem.exe", "bin/rightrem.exe", "share/doc/remtools/leftrem.txt",
            "share/doc/remtools/rightrem.txt"]
    with tempfile.TemporaryDirectory() as prefix:
        subprocess.run(["cmake", "--install", BUILD, "--prefix", prefix], check=True,
                       stdout=subprocess.DEVNULL)
        for prog in ("leftrem", "rightrem"):
            exe = os.path.join(prefix, "bin", prog + ".exe")
            p = subprocess.run([*WRAPPER, exe], input=b"100 7\n", capture_output=True)
            if (p.stdout, p.stderr, p.returncode) != (b"2\r\n", b"", 0):
                failed.append(f"{exe}: {p}")
            page = os.path.join(prefix, "share", "doc", "remtools", prog + ".txt")
            text = open(page, "rb").read() if os.path.exists(page) else b""
            if not text.startswith(prog.upper().encode()) or b"\n" in text.replace(b"\r\n", b""):
                failed.append(f"{page}: not the page as CR LF text")
    with tempfile.TemporaryDirectory() as out:
        subprocess.run(["cpack", "-G", "ZIP", "--config",
                        os.path.join(BUILD, "CPackConfig.cmake"), "-B", out], check=True,
                       stdout=subprocess.DEVNULL)
        names = zipfile.ZipFile(glob.glob(os.path.join(out, "*.zip"))[0]).namelist()
        files = sorted(n.split("/", 1)[1] for n in names if not n.endswith("/"))
        if files != want:
            failed.append(f"zip: {files}")
    for f in failed:
        print("FAIL", f)
    print(f"{5 - len(failed)} passed, {len(failed)} failed")
    sys.exit(1 if failed else 0)


if os.path.exists(os.path.join(BUILD, "leftrem", "leftrem.exe")):
    windows_install()
# The pages and the changelog go compressed where the build found gzip.
PAGE_SUFFIX = ".gz" if os.path.exists(os.path.join(BUILD, "man", "leftrem.1.gz")) else ""
with tempfile.TemporaryDirectory() as prefix:
    subprocess.run(["cmake", "--install", BUILD, "--prefix", prefix], check=True,
                   stdout=subprocess.DEVNULL)
    for prog in ("leftrem", "rightrem"):
        exe = os.path.join(prefix, "bin", prog)
        p = subprocess.run([*WRAPPER, exe], input=b"100 7\n", capture_output=True)
        if (p.stdout, p.stderr, p.returncode) != (b"2\n", b"", 0):
            failed.append(f"{exe}: {p}")
        page = os.path.join(prefix, "share", "man", "man1", prog + ".1" + PAGE_SUFFIX)
        m = subprocess.run(["man", "--warnings", "-l", page], capture_output=True,
                           env=dict(os.environ, MANWIDTH="80"))
        if m.returncode != 0 or m.stderr or prog.upper() not in m.stdout.decode():
            failed.append(f"{page}: status {m.returncode}, warnings {m.stderr!r}")

with tempfile.TemporaryDirectory() as out:
    subprocess.run(["cpack", "-G", "TGZ;DEB", "--config", os.path.join(BUILD, "CPackConfig.cmake"),
                    "-B", out], check=True, stdout=subprocess.DEVNULL)
    tgz = glob.glob(os.path.join(out, "*.tar.gz"))[0]
    deb = glob.glob(os.path.join(out, "*.deb"))[0]
    in_tgz = subprocess.run(["tar", "tzf", tgz], capture_output=True, text=True).stdout.split()
    in_deb = subprocess.run(["dpkg-deb", "--fsys-tarfile", deb], capture_output=True).stdout
    in_deb = subprocess.run(["tar", "t"], input=in_deb, capture_output=True).stdout.decode().split()
    files_tgz = sorted(f.split("/", 1)[1] for f in in_tgz if not f.endswith("/"))
    files_deb = sorted(f.removeprefix("./usr/") for f in in_deb if not f.endswith("/"))
    want = ["bin/leftrem", "bin/rightrem", "share/doc/remtools/changelog" + PAGE_SUFFIX,
            "share/doc/remtools/copyright", "share/man/man1/leftrem.1" + PAGE_SUFFIX,
            "share/man/man1/rightrem.1" + PAGE_SUFFIX]
    if files_tgz != want or files_deb != want:
        failed.append(f"packages: tgz {files_tgz}, deb {files_deb}")

for f in failed:
    print("FAIL", f)
print(f"{5 - len(failed)} passed, {len(failed)} failed")
sys.exit(1 if failed else 0)
