#!/usr/bin/env python3
"""Runs a Windows program of the unit tests under wine, as the command
WINE... PROGRAM ARGS gives it, and once more when wine itself failed, not
the program, by the rule of the command-line tests (Setup.wine_failure in
cli/system.py): wine's own words on standard error, where no program of the
tests writes. A fault of the program's own fails the second time too. The
run that counts shows its output; a rerun is named on standard error, so
that a rate that rises is seen."""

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
    sys.stderr.buffer.write(run.stderr)
    return run.returncode


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
