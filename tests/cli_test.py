#!/usr/bin/env python3
"""Runs the zorp binary as a user would and checks, for every case of a
table, the exact bytes of standard output, the exit status and the files in
the working folder afterwards. A case that fails is shown with a folder and
a command that reproduce it.

  cli_test.py --list [options]                       the tables, one a line
  cli_test.py --table NAME --zorp BINARY [options]   every case of a table
  cli_test.py --table NAME --case CASE --zorp ...    one case of it

Exit status: 0 when every case run passed, 1 when one failed, 77 when the
table does not apply here (the reason is printed)."""

import argparse
import os
import subprocess
import sys

from cli.setup import Setup
from cli.tables import TABLES, Skipped
from tally import Tally

SKIPPED = 77


def parse_options():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--zorp", help="the binary under test")
    parser.add_argument("--launcher", nargs="*", default=[], help="runs the binary, e.g. an emulator")
    parser.add_argument("--platform", choices=["linux", "windows"], default="linux")
    parser.add_argument("--no-memory-limit", action="store_true",
                        help="skip the cases that limit the address space (impossible under a sanitizer)")
    parser.add_argument("--timeout", type=float, default=60, help="seconds one case may take")
    parser.add_argument("--wineprefix", help="the wine prefix zorp.exe runs in; its wineserver opens the files")
    parser.add_argument("--cpu-emulator", action="store_true",
                        help="the launcher emulates another processor (qemu-user), and its own memory is the process's")
    parser.add_argument("--helpers", help="the folder of the Windows programs that the tests bring")
    parser.add_argument("--locales", help="the folder of the locales that name wine's code pages")
    parser.add_argument("--case", help="run only this case of the table")
    choice = parser.add_mutually_exclusive_group(required=True)
    choice.add_argument("--table", help="the table to run")
    choice.add_argument("--list", action="store_true",
                        help="print the names of the tables, one a line, each with a tab and the reason if it is skipped")
    options = parser.parse_args()
    if options.table and options.table not in TABLES:
        parser.error(f"no table {options.table!r}; --list names them")
    if options.table and not options.zorp:
        parser.error("--zorp is needed to run a table")
    return options


def run_table(setup, name, only=None):
    table = TABLES[name]
    setup.table = name
    reason = table.skip_reason(setup)
    if reason:
        print(f"SKIP {name}: {reason}")
        return SKIPPED
    cases = table.cases(setup)
    if only is not None:
        cases = [case for case in cases if case.name == only]
        if not cases:
            print(f"no case {only!r} in table {name}")
            return 2
    tally = Tally()
    for case in cases:
        label = f"{name}/{case.name}"
        if isinstance(case, Skipped):
            print(f"skip {label}: {case.reason}")
            continue
        try:
            problems = case.check(setup)
        except subprocess.TimeoutExpired:
            problems = [f"did not end within {setup.timeout:g} s"]
        if any(problems) and hasattr(case, "reproduction"):
            problems = problems + case.reproduction(setup)
        tally.record(label, problems)
    return tally.close()


def main():
    options = parse_options()
    setup = Setup(zorp=options.zorp and os.path.abspath(options.zorp), launcher=options.launcher,
                  windows=options.platform == "windows", wineprefix=options.wineprefix,
                  cpu_emulator=options.cpu_emulator, memory_limits=not options.no_memory_limit,
                  timeout=options.timeout, helpers=options.helpers, locales=options.locales)
    if options.list:
        for name, table in TABLES.items():
            reason = table.skip_reason(setup)
            print(f"{name}\t{reason}" if reason else name)
        return 0
    return run_table(setup, options.table, options.case)


if __name__ == "__main__":
    sys.exit(main())
