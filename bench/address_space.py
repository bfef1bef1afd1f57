#!/usr/bin/env python3
"""Holds zorp to the address space a reference build needs, on the files
whose lines take the most of it: long lines among short ones, and lines
just over half a piece of the list of lines long. For each file it finds,
by halving, the least address space (prlimit --as) in which zorp gives its
verdict and the least in which the reference does, then sweeps the limits
from the lower of the two to --top: in every limit in which the reference
gives its verdict, zorp must give it too, and never "Not enough memory".
With --big, zorp (an i686 build, say) also runs with no limit on a sparse
file of 2 GiB of lines of 1 MiB, and must find the text at its end. Exits 1
when zorp misses."""

import argparse
import json
import os
import subprocess
import sys
import tempfile

MiB = 1 << 20

parser = argparse.ArgumentParser(description=__doc__)
parser.add_argument("--zorp", default="build/bench/zorp", help="the binary held to the reference")
parser.add_argument("--reference", required=True, help="the binary whose address space zorp is held to")
parser.add_argument("--top", type=int, default=3 << 30, help="the largest limit swept, in bytes")
parser.add_argument("--steps", type=int, default=96, help="limits swept in each file")
parser.add_argument("--big", action="store_true", help="the sparse file of 2 GiB too, with no limit")
parser.add_argument("--report-only", action="store_true", help="print the figures without judging them")
options = parser.parse_args()

# The size of a piece, where the build tells it; older builds had none.
with open(os.path.join(os.path.dirname(os.path.abspath(options.zorp)), "zorp-figures.json")) as figures:
    PIECE_BYTES = json.load(figures).get("line_piece_bytes", 2 * MiB)


def write(path, parts):
    """A file of parts: bytes, or (count, bytes) for bytes count times over."""
    with open(path, "wb") as f:
        for part in parts:
            count, data = part if isinstance(part, tuple) else (1, part)
            for _ in range(count):
                f.write(data)


FILES = {
    "100_mib_line_among_short_ones": [(8192, b"a\n"), b"x" * (100 * MiB), b"\nTermin\n"],
    "short_lines_then_lines_of_2_kb": [(820, b"y" * 19 + b"\n"), (50_000, b"z" * 1999 + b"\n"), b"Termin\n"],
    "empty_lines_then_lines_of_1_mib": [(16_384, b"\n"), (63, b"w" * MiB + b"\n"), b"Termin\n"],
    "lines_just_over_half_a_piece": [(128, b"v" * (PIECE_BYTES // 2 + 1) + b"\n"), b"Termin\n"],
}


def outcome(binary, path, folder, limit):
    """What a run in limit bytes of address space printed."""
    command = ["prlimit", f"--as={limit}", "--", os.path.abspath(binary), path, os.path.join(folder, "out.txt"),
               "Termin"]
    return subprocess.run(command, capture_output=True, env={}, check=False).stdout


def verdict_in(binary, path, folder, limit):
    return outcome(binary, path, folder, limit) == b"gefunden!\n"


def least(binary, path, folder):
    """The least limit, to 1 MiB, in which binary gives its verdict."""
    low, high = 0, options.top
    if not verdict_in(binary, path, folder, high):
        return None
    while high - low > MiB:
        middle = (low + high) // 2
        low, high = (low, middle) if verdict_in(binary, path, folder, middle) else (middle, high)
    return high


def in_mib(limit):
    return "none" if limit is None else f"{limit // MiB} MiB"


def sparse_lines_of_1_mib(path):
    """16,384 empty lines, 2,046 lines of 1 MiB of zero bytes, which the
    file system holds as holes, then the text: more than 2 GiB."""
    with open(path, "wb") as f:
        f.write(b"\n" * 16_384)
        for _ in range(2046):
            f.seek(MiB, os.SEEK_CUR)
            f.write(b"\n")
        f.write(b"Termin\n")


def main():
    missed = 0
    with tempfile.TemporaryDirectory(prefix="zorp-address-space-") as folder:
        path = os.path.join(folder, "in.txt")
        print(f"{'file':<34} {'zorp least':>12} {'reference':>12} {'swept':>6} {'misses':>7}")
        for name, parts in FILES.items():
            write(path, parts)
            own, reference = least(options.zorp, path, folder), least(options.reference, path, folder)
            start = min(limit for limit in (own, reference, options.top) if limit is not None)
            limits = [start + (options.top - start) * i // options.steps for i in range(options.steps + 1)]
            misses = [limit for limit in limits if verdict_in(options.reference, path, folder, limit)
                      and not verdict_in(options.zorp, path, folder, limit)]
            missed += bool(misses) or own is None
            print(f"{name:<34} {in_mib(own):>12} {in_mib(reference):>12} {len(limits):>6} {len(misses):>7}"
                  + (f"  zorp failed at {[limit // MiB for limit in misses[:5]]} MiB" if misses else ""))
        if options.big:
            sparse_lines_of_1_mib(path)
            run = subprocess.run([os.path.abspath(options.zorp), path, os.path.join(folder, "out.txt"), "Termin"],
                                 capture_output=True, check=False)
            found = run.stdout == b"gefunden!\n"
            missed += not found
            print(f"sparse file of {os.path.getsize(path)} bytes, no limit: {run.stdout!r}, status {run.returncode}")
    print("ok" if not missed else f"MISSED in {missed} files")
    return 1 if missed and not options.report_only else 0


if __name__ == "__main__":
    sys.exit(main())
