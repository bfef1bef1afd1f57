"""A test for each table: it runs zorp for each of the table's cases and
checks the exact bytes of standard output, the exit status and the files
afterwards. A case that fails says what differed, and how to reproduce it."""

import pytest

from .tables import TABLES, Skipped


def table_test(name):
    def test(setup, case):
        if isinstance(case, Skipped):
            pytest.skip(case.reason)
        setup.table = name
        problems = [problem for problem in case.check(setup) if problem]
        if problems and hasattr(case, "reproduction"):
            problems += case.reproduction(setup)
        if problems:
            pytest.fail("\n".join(problems), pytrace=False)
    test.__name__ = f"test_{name}"
    test.__doc__ = TABLES[name].cases.__doc__
    test.table = name
    return test


for table_name in TABLES:
    globals()[f"test_{table_name}"] = table_test(table_name)
