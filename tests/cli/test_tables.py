"""A test for each table: it runs zorp for each of the table's cases and
checks the exact bytes of standard output, the exit status and the files
afterwards. conftest.py gives each test the cases of the table it is named
after. A case that fails says what differed, and how to reproduce it."""

import os

import pytest

from .conftest import failure_folder, note_wine_reruns
from .runner import checked


def check(case, setup, request):
    table = request.node.originalname.removeprefix("test_")
    reruns = []
    problems = [problem for problem in checked(case, setup, reruns) if problem]
    note_wine_reruns(request, reruns)
    if problems and hasattr(case, "reproduction"):
        problems += case.reproduction(setup, os.path.join(failure_folder(request.config, setup), table, case.name))
    if problems:
        pytest.fail("\n".join(problems), pytrace=False)


def test_usage(case, setup, request):
    check(case, setup, request)


def test_verdict(case, setup, request):
    check(case, setup, request)


def test_marked_files(case, setup, request):
    check(case, setup, request)


def test_result_file(case, setup, request):
    check(case, setup, request)


def test_order(case, setup, request):
    check(case, setup, request)


def test_input_failure(case, setup, request):
    check(case, setup, request)


def test_write_failure(case, setup, request):
    check(case, setup, request)


def test_full_disk(case, setup, request):
    check(case, setup, request)


def test_file_size_limit(case, setup, request):
    check(case, setup, request)


def test_console_failure(case, setup, request):
    check(case, setup, request)


def test_read_error(case, setup, request):
    check(case, setup, request)


def test_large_file(case, setup, request):
    check(case, setup, request)


def test_small_stack(case, setup, request):
    check(case, setup, request)


def test_memory(case, setup, request):
    check(case, setup, request)


def test_line_memory(case, setup, request):
    check(case, setup, request)


def test_result_file_memory(case, setup, request):
    check(case, setup, request)


def test_long_arguments(case, setup, request):
    check(case, setup, request)


def test_unmarked_files(case, setup, request):
    check(case, setup, request)


def test_file_names(case, setup, request):
    check(case, setup, request)


def test_search_text(case, setup, request):
    check(case, setup, request)


def test_code_page_characters(case, setup, request):
    check(case, setup, request)


def test_command_line(case, setup, request):
    check(case, setup, request)
