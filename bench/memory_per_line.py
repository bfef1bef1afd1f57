#!/usr/bin/env python3
"""Measures zorp's peak memory on files of lines of one length at two file
sizes (lines of 1, 8, 15, 16, 45 and 4096 bytes, which stand behind each
other in the pieces of the list of lines, lines that leave room unused at
the end of each piece, and lines of 1 MiB, and one line of the whole file,
each a piece of its own), and prints it as a multiple of the file's size
and as bytes per line beyond the line's own. Exits 1 when lines cost more
than the manual says, by the rule the command-line tests hold them to,
with the figures that the build hands on beside zorp in
zorp-figures.json."""

import argparse
import json
import os
import sys
import tempfile

# The one measure of peak memory, which the tests use too.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests"))
from cli.memory import most_beyond_their_bytes  # noqa: E402 - found through the path above
from cli.runner import peak_bytes  # noqa: E402 - found through the path above

MiB = 1 << 20

parser = argparse.ArgumentParser(description=__doc__)
parser.add_argument("--zorp", default="build/bench/zorp", help="the binary to measure, as the bench preset builds it")
parser.add_argument("--line-bytes", type=int, nargs="+",
                    help="line lengths, each measured in files of the sizes of --mib; by default 1, 8, 15, 16, 45,"
                    " 4096, half a long line and a byte, and 1 MiB")
parser.add_argument("--mib", type=int, nargs="+", default=[64, 200], help="file sizes")
parser.add_argument("--report-only", action="store_true",
                    help="print the figures without judging them (a check that the script runs)")
options = parser.parse_args()

with open(os.path.join(os.path.dirname(options.zorp), "zorp-figures.json")) as figures:
    FIGURES = json.load(figures)


def peak_kib(path, folder):
    status, peak = peak_bytes([os.path.abspath(options.zorp), path, os.path.join(folder, "result.txt"), "Xylophon"],
                              folder)
    if status != 0:
        sys.exit(f"zorp failed on {path} with status {status}")
    return peak // 1024


def write_lines(path, line_bytes, lines):
    line = b"a" * line_bytes + b"\n"
    with open(path, "wb") as f:
        per_write = max(1, MiB // len(line))
        for _ in range(lines // per_write):
            f.write(line * per_write)
        f.write(line * (lines % per_write))


def main():
    line_lengths = options.line_bytes or [1, 8, 15, 16, 45, 4096, FIGURES["long_line_bytes"] // 2 + 1, MiB]
    shapes = [(line_bytes, mib, mib * MiB // (line_bytes + 1)) for line_bytes in line_lengths for mib in options.mib]
    # One line as long as the smaller file.
    shapes.append((options.mib[0] * MiB, options.mib[0], 1))
    missed = 0
    with tempfile.TemporaryDirectory(prefix="zorp-memory-") as folder:
        empty = os.path.join(folder, "empty.txt")
        open(empty, "wb").close()
        base = peak_kib(empty, folder) * 1024
        print(f"{'line bytes':>10} {'file MiB':>8} {'lines':>10} {'peak MiB':>9} {'x file':>7} {'bytes/line':>12}"
              f" {'at most':>12}")
        for line_bytes, mib, lines in shapes:
            path = os.path.join(folder, "lines.txt")
            write_lines(path, line_bytes, lines)
            size = os.path.getsize(path)
            peak = peak_kib(path, folder) * 1024
            beyond = peak - base - line_bytes * lines
            most, rule = most_beyond_their_bytes(line_bytes, lines, **FIGURES)
            missed += beyond > most
            print(f"{line_bytes:>10} {size / MiB:>8.0f} {lines:>10} {peak / MiB:>9.0f} {peak / size:>7.2f}"
                  f" {beyond / lines:>12.1f} {most / lines:>12.1f}{'' if beyond <= most else '  MISSED'}  ({rule})")
            os.remove(path)
        print(f"(peak of an empty file, subtracted before dividing: {base / MiB:.1f} MiB; bytes/line: beyond the"
              " line's own bytes, without its line feed; at most: as the manual says, by the rule given)")
    print("ok" if not missed else f"MISSED in {missed} files")
    return 1 if missed and not options.report_only else 0


if __name__ == "__main__":
    sys.exit(main())
