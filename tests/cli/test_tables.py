"""The test of each table: a test for each of its rows, named
test_TABLE[ROW], which runs the row's case and checks the exact bytes of
standard output, the exit status and the files afterwards. The rows are
the cases of tables.py, not Python functions, so that conftest.py collects
this file with TableFile, as pytest's documentation shows for tests that
are not Python functions. A case that fails says what differed, and how to
reproduce it."""

import os
import shlex

import pytest

from .conftest import failure_folder, note_wine_reruns, setup_of
from .runner import Skipped, checked
from .tables import TABLES


def pytest_line(config, nodeid, setup):
    """The line that runs one case again through pytest, with the options of
    this run."""
    option = config.option
    args = ["pytest-3", "-c", str(config.inipath), "--rootdir", str(config.rootpath), nodeid,
            "--zorp", setup.zorp, "--platform", option.platform, "--case-timeout", str(option.case_timeout)]
    for name in ("wineprefix", "helpers", "locales"):
        if getattr(option, name):
            args += [f"--{name}", getattr(option, name)]
    if option.cpu_emulator:
        args.append("--cpu-emulator")
    if option.launcher:
        args += ["--launcher", *option.launcher]  # last: it takes every word after it
    return f"to reproduce: cd {shlex.quote(str(config.rootpath))} && {shlex.join(args)}"


class TableFile(pytest.File):
    """The rows of every table, marked as their table is. A table that does
    not apply here is one row, named after the table, that is skipped with
    the reason."""

    def collect(self):
        setup = setup_of(self.config)
        for table_name, table in TABLES.items():
            reason = table.skip_reason(setup)
            for case in [Skipped(table_name, reason)] if reason else table.cases(setup):
                yield TableCase.from_parent(self, name=f"test_{table_name}[{case.name}]", table=table_name,
                                            case=case, marks=table.marks())


class CaseFailed(Exception):
    """The problems of a case, and the lines that reproduce it."""


class TableCase(pytest.Item):
    def __init__(self, *, table, case, marks, **kwargs):
        super().__init__(**kwargs)
        self.table, self.case = table, case
        for mark in marks:
            self.add_marker(mark)
        if isinstance(case, Skipped):
            self.add_marker(pytest.mark.skip(reason=case.reason))

    def runtest(self):
        setup = setup_of(self.config)
        reruns = []
        problems = checked(self.case, setup, reruns)
        note_wine_reruns(self.config, self.nodeid, reruns)
        if problems:
            folder = os.path.join(failure_folder(self.config, setup), self.table, self.case.name)
            raise CaseFailed([*problems,
                              *self.case.reproduction(setup, folder, pytest_line(self.config, self.nodeid, setup))])

    def repr_failure(self, excinfo, style=None):
        if isinstance(excinfo.value, CaseFailed):
            return "\n".join(excinfo.value.args[0])
        return super().repr_failure(excinfo, style)

    def reportinfo(self):
        return self.path, 0, self.name
