#!/usr/bin/env python3
"""Runs a Windows program of the unit tests under wine, as the command
WINE... PROGRAM ARGS gives it, and once more when wine itself failed, not
the program, by the rule of the command-line tests (Setup.wine_failure in
cli/system.py): wine's own words on standard error, where no program of the
tests writes. A fault of the program's own fails the second time too. The
run that counts shows its output (a listing that succeeded, its standard
output alone); a rerun is named on standard error, so that a rate that
rises is seen."""

import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from cli.system import Setup  # noqa: E402 - found through the path above


def main(command):
    run = subprocess.run(command, capture_output=True)
    failure = Setup(platform="windows").wine_failure(run.stderr)
    if failure:
        print(f"wine failed and the program ran again: {failure}", file=sys.stderr, flush=True)
        run = subprocess.run(command, capture_output=True)
    sys.stdout.buffer.write(run.stdout)
    sys.stdout.flush()
    # CTest lists the tests before its fixtures run, so the listing starts
    # wine's services, which say on standard error that they have no
    # display; CTest would show it, and it tells of nothing that went wrong.
    if run.returncode != 0 or "--gtest_list_tests" not in command:
        sys.stderr.buffer.write(run.stderr)
    return run.returncode


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
