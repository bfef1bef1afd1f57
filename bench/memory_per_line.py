#!/usr/bin/env python3
"""Measures zorp's peak memory on files of lines of one length (1, 45 and
4096 bytes by default) at two file sizes, and prints it as a multiple of the
file's size and as bytes per line beyond the line's own bytes. Exits 1 when
a line costs more beyond its own than the manual says, a figure that the
build hands on beside zorp in zorp-figures.json."""

import argparse
import json
import os
import sys
import tempfile

# The one measure of peak memory, which the tests use too.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests"))
from cli.runner import peak_bytes  # noqa: E402 - found through the path above

parser = argparse.ArgumentParser(description=__doc__)
parser.add_argument("--zorp", default="build/bench/zorp", help="the binary to measure, as the bench preset builds it")
parser.add_argument("--line-bytes", type=int, nargs="+", default=[1, 45, 4096])
parser.add_argument("--mib", type=int, nargs="+", default=[64, 200], help="file sizes")
parser.add_argument("--report-only", action="store_true",
                    help="print the figures without judging them (a check that the script runs)")
options = parser.parse_args()

# Each line's string and its share of the line list, which grows by
# doubling and so holds up to twice its lines while it moves them, and the
# allocator's rounding of a long line.
with open(os.path.join(os.path.dirname(options.zorp), "zorp-figures.json")) as figures:
    LIMIT = json.load(figures)["line_cost_bytes"]

MiB = 1 << 20


def peak_kib(path, folder):
    status, peak = peak_bytes([os.path.abspath(options.zorp), path, os.path.join(folder, "result.txt"), "Xylophon"],
                              folder)
    if status != 0:
        sys.exit(f"zorp failed on {path} with status {status}")
    return peak // 1024


def main():
    with tempfile.TemporaryDirectory(prefix="zorp-memory-") as folder:
        empty = os.path.join(folder, "empty.txt")
        open(empty, "wb").close()
        base = peak_kib(empty, folder) * 1024
        worst = 0
        print(f"{'line bytes':>10} {'file MiB':>8} {'lines':>10} {'peak MiB':>9} {'x file':>7} {'bytes/line':>10}")
        for line_bytes in options.line_bytes:
            line = b"a" * line_bytes + b"\n"
            for mib in options.mib:
                lines = mib * MiB // len(line)
                path = os.path.join(folder, "lines.txt")
                with open(path, "wb") as f:
                    block = line * max(1, MiB // len(line))
                    for _ in range(lines // (MiB // len(line))):
                        f.write(block)
                    f.write(line * (lines % (MiB // len(line))))
                size = os.path.getsize(path)
                peak = peak_kib(path, folder) * 1024
                beyond = (peak - base - size) / lines
                worst = max(worst, beyond)
                print(f"{line_bytes:>10} {size / MiB:>8.0f} {lines:>10} {peak / MiB:>9.0f} "
                      f"{peak / size:>7.2f} {beyond:>10.1f}")
                os.remove(path)
        print(f"(peak of an empty file, subtracted before dividing: {base / MiB:.1f} MiB;"
              " bytes/line: beyond the line's own bytes and line feed)")
    verdict = "ok" if worst <= LIMIT else "MISSED"
    print(f"{verdict} at most {worst:.1f} bytes a line beyond its own (at most {LIMIT})")
    return 1 if worst > LIMIT and not options.report_only else 0


if __name__ == "__main__":
    sys.exit(main())
