"""The command-line tests: a test for each behaviour of zorp, its rows the
cases of its table (tables.py, arguments.py), made for this run's setup and
named after them: test_verdict[typical_run]. A row checks the exact bytes
of standard output, the exit status and the files afterwards; one that
cannot run here is skipped with its reason."""

import pytest

from . import arguments, tables
from .conftest import param, setup_of


def rows(table):
    """Marks a test as the test of a table, whose rows it takes as case."""
    return pytest.mark.rows.with_args(table)


def pytest_generate_tests(metafunc):
    table = metafunc.definition.get_closest_marker("rows").args[0]
    setup = setup_of(metafunc.config)
    metafunc.parametrize("case", [param(setup, case) for case in table(setup)])


@rows(tables.usage_table)
def test_usage(case, check):
    check(case)


@rows(tables.verdict_table)
def test_verdict(case, check):
    check(case)


@rows(tables.marked_files_table)
def test_marked_files(case, check):
    check(case)


@rows(tables.result_file_table)
def test_result_file(case, check):
    check(case)


@rows(tables.order_table)
def test_order(case, check):
    check(case)


@rows(tables.input_failure_table)
def test_input_failure(case, check):
    check(case)


@rows(tables.write_failure_table)
def test_write_failure(case, check):
    check(case)


@rows(tables.console_failure_table)
def test_console_failure(case, check):
    check(case)


@rows(tables.read_error_table)
def test_read_error(case, check):
    check(case)


@rows(tables.small_stack_table)
def test_small_stack(case, check):
    check(case)


@rows(tables.read_once_table)
def test_read_once(case, check):
    check(case)


@rows(tables.memory_table)
def test_memory(case, check):
    check(case)


@rows(tables.line_memory_table)
def test_line_memory(case, check):
    check(case)


@rows(tables.result_file_memory_table)
def test_result_file_memory(case, check):
    check(case)


@rows(arguments.unmarked_files_table)
def test_unmarked_files(case, check):
    check(case)


@rows(arguments.file_names_table)
def test_file_names(case, check):
    check(case)


@pytest.mark.windows
@rows(arguments.search_text_table)
def test_search_text(case, check):
    check(case)


@pytest.mark.windows
@rows(arguments.code_page_characters_table)
def test_code_page_characters(case, check):
    check(case)


@pytest.mark.windows
@rows(arguments.command_line_table)
def test_command_line(case, check):
    check(case)
