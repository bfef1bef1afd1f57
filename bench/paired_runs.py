#!/usr/bin/env python3
"""Runs two or more commands in alternating rounds, A B A B ..., after
warm-up rounds that are not counted, and prints for each its median,
best and worst wall time, the mean of its slowest tenth of rounds, its
median and worst system time, its median
peak memory and minor page faults, as wait4 reports them, and the median,
least and largest of its times divided by the first command's in the same
round. The peak is at least this script's own, which the process had until
it ran the command: it tells only of runs far larger than the script. A
command is one string, split as a shell splits words; its standard output
is discarded."""

import argparse
import shlex
import statistics
import sys

from timing import timed_run

parser = argparse.ArgumentParser(description=__doc__)
parser.add_argument("--runs", type=int, default=30, help="counted rounds")
parser.add_argument("--warmup", type=int, default=2, help="rounds not counted")
parser.add_argument("commands", nargs="+", help="the commands; the first is the one the others are divided by")
options = parser.parse_args()


def main():
    commands = [shlex.split(command) for command in options.commands]
    runs = [[] for _ in commands]
    for round_ in range(options.warmup + options.runs):
        for argv, kept in zip(commands, runs):
            wall, usage = timed_run(argv)
            if round_ >= options.warmup:
                kept.append((wall, usage.ru_stime, usage.ru_maxrss, usage.ru_minflt))
    first = runs[0]
    for command, kept in zip(options.commands, runs):
        wall, system = [r[0] * 1000 for r in kept], [r[1] * 1000 for r in kept]
        ratios = [r[0] / f[0] for r, f in zip(kept, first)]
        slowest_tenth = sorted(wall)[-max(1, len(wall) // 10):]
        print(f"{command}\n    wall {statistics.median(wall):.1f} ms (best {min(wall):.1f}, worst {max(wall):.1f},"
              f" slowest tenth {statistics.mean(slowest_tenth):.1f}),"
              f" system {statistics.median(system):.1f} ms (worst {max(system):.1f}),"
              f" peak {statistics.median(r[2] for r in kept):.0f} KiB,"
              f" {statistics.median(r[3] for r in kept):.0f} minor faults;"
              f" time / the first's: {statistics.median(ratios):.3f}x ({min(ratios):.3f}x to {max(ratios):.3f}x)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
