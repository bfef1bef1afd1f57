#!/usr/bin/env python3
"""Runs two or more commands in alternating rounds, A B A B ..., after
warm-up rounds that are not counted, and prints for each its median,
best and worst wall time, its median and worst system time, its median
peak memory and minor page faults (each process's own, as wait4 reports
them), and the median, least and largest of its times divided by the
first command's in the same round. A command is one string, split as a
shell splits words; its standard output is discarded."""

import argparse
import os
import shlex
import statistics
import sys
import time

parser = argparse.ArgumentParser(description=__doc__)
parser.add_argument("--runs", type=int, default=30, help="counted rounds")
parser.add_argument("--warmup", type=int, default=2, help="rounds not counted")
parser.add_argument("commands", nargs="+", help="the commands; the first is the one the others are divided by")
options = parser.parse_args()


def run(argv, devnull):
    """Wall seconds, system seconds, peak KiB and minor faults of one run."""
    start = time.perf_counter()
    pid = os.posix_spawnp(argv[0], argv, os.environ, file_actions=[(os.POSIX_SPAWN_DUP2, devnull, 1)])
    _, status, usage = os.wait4(pid, 0)
    wall = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"{shlex.join(argv)} failed with status {status}")
    return wall, usage.ru_stime, usage.ru_maxrss, usage.ru_minflt


def main():
    commands = [shlex.split(command) for command in options.commands]
    runs = [[] for _ in commands]
    devnull = os.open(os.devnull, os.O_WRONLY)
    for round_ in range(options.warmup + options.runs):
        for argv, kept in zip(commands, runs):
            measured = run(argv, devnull)
            if round_ >= options.warmup:
                kept.append(measured)
    first = runs[0]
    for command, kept in zip(options.commands, runs):
        wall, system = [r[0] * 1000 for r in kept], [r[1] * 1000 for r in kept]
        ratios = [r[0] / f[0] for r, f in zip(kept, first)]
        print(f"{command}\n    wall {statistics.median(wall):.1f} ms (best {min(wall):.1f}, worst {max(wall):.1f}),"
              f" system {statistics.median(system):.1f} ms (worst {max(system):.1f}),"
              f" peak {statistics.median(r[2] for r in kept):.0f} KiB,"
              f" {statistics.median(r[3] for r in kept):.0f} minor faults;"
              f" time / the first's: {statistics.median(ratios):.3f}x ({min(ratios):.3f}x to {max(ratios):.3f}x)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
