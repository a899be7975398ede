#!/usr/bin/env python3
"""Checks the direction of the project's includes; exits 1 and names each one that crosses.

common/ is in layers, each of which may include only itself and the layers before it in LAYERS.
Each system's side (common/os/unix/, its linux/ and posix/ variants, common/os/win/) is reached
only through the headers at the top of common/os/, and never from another system's side. The
programs include common/ and themselves, never each other; common/ includes neither. Tests,
benchmarks and fuzzers may include anything. Every include of common/ or a program's folder must
name a file that exists.
"""
import pathlib
import re
import sys

LAYERS = ["machine", "arith", "bytes", "os", "work", "store", "read", "frame"]
PROGRAMS = ["leftrem", "rightrem"]
FREE = ["tests", "bench", "fuzz"]
SOURCE = re.compile(r"\.(c|h)(pp)?$")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def layer_of(path):
    """(layer index, system side) of a path under common/, or None outside it."""
    parts = path.split("/")
    if parts[0] != "common" or len(parts) < 3 or parts[1] not in LAYERS:
        return None
    side = None
    if parts[1] == "os" and len(parts) > 3:
        side = "/".join(parts[2:-1])  # unix, unix/linux, unix/posix, win
    return LAYERS.index(parts[1]), side


def side_may_include(side, target_side):
    """A system's side sees its own folder and the folders that hold it: unix/linux sees unix."""
    return target_side is None or side == target_side or (
        side is not None and side.startswith(target_side + "/"))


def problems(root):
    for file in sorted(root.rglob("*")):
        rel = file.relative_to(root).as_posix()
        top = rel.split("/")[0]
        if not SOURCE.search(rel) or top.startswith("build") or top not in ["common"] + PROGRAMS + FREE:
            continue
        for target in INCLUDE.findall(file.read_text(errors="replace")):
            ttop = target.split("/")[0]
            if ttop not in ["common"] + PROGRAMS:
                continue  # a file of the includer's own folder or of a test's include path
            if not (root / target).is_file():
                yield f"{rel}: includes {target}, which does not exist"
                continue
            if top in FREE:
                continue
            if top == "common":
                here, there = layer_of(rel), layer_of(target)
                if ttop in PROGRAMS:
                    yield f"{rel}: common/ includes the program file {target}"
                elif here is None or there is None:
                    yield f"{rel}: {target}: every file of common/ lies in one of the layers {LAYERS}"
                elif there[0] > here[0]:
                    yield f"{rel}: includes {target} of the later layer {LAYERS[there[0]]}"
                elif not side_may_include(here[1], there[1]):
                    yield f"{rel}: includes {target} of another system's side"
            elif top in PROGRAMS:
                if ttop in PROGRAMS and ttop != top:
                    yield f"{rel}: includes {target} of the other program"
                elif ttop == "common" and (layer_of(target) or (0, None))[1] is not None:
                    yield f"{rel}: includes {target}, a system's side, not common/os/'s interface"


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".").resolve()
    found = list(problems(root))
    for p in found:
        print(f"check_layers: {p}", file=sys.stderr)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
