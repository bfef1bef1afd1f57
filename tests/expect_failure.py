#!/usr/bin/env python3
"""Runs the command-line runner where every case of its table must fail, and
passes only when it failed as a failure should: exit status 1, a FAIL line
for every case and none passed, and a closing count that agrees with them.
Any other status, a skip's 77 among them, would let CTest take a broken
table for a passing or a skipped one.

  expect_failure.py [--at-least N] [--every-case-says TEXT] -- COMMAND..."""

import argparse
import re
import subprocess
import sys

from tally import Tally

parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
parser.add_argument("--at-least", type=int, default=1, help="fewest cases that must have failed")
parser.add_argument("--every-case-says", help="a text that every failed case must give as its problem")
parser.add_argument("command", nargs="+")
options = parser.parse_args()

run = subprocess.run(options.command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, text=True)
print(run.stdout, end="")
lines = run.stdout.splitlines()
failed = [i for i, line in enumerate(lines) if line.startswith("FAIL ")]
closing = re.fullmatch(r"(\d+) passed, (\d+) failed", lines[-1]) if lines else None

tally = Tally()
tally.record("exit status", [] if run.returncode == 1 else [f"exit status {run.returncode}, expected 1"])
tally.record("every case failed", [f"{line!r} is not a failure" for line in lines if line.startswith("ok ")]
             + ([] if len(failed) >= options.at_least else [f"{len(failed)} failed cases, expected {options.at_least} or more"]))
tally.record("closing count", [] if closing and closing.groups() == ("0", str(len(failed))) else
             [f"closing line {lines[-1] if lines else ''!r}, expected '0 passed, {len(failed)} failed'"])
if options.every_case_says:
    tally.record("every case's problem",
                 [f"{lines[i]!r} does not say {options.every_case_says!r}" for i in failed
                  if i + 1 >= len(lines) or options.every_case_says not in lines[i + 1]])
sys.exit(tally.close())
