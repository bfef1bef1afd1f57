"""A test for each table: it runs zorp for each of the table's cases and
checks the exact bytes of standard output, the exit status and the files
afterwards. conftest.py gives each test the cases of the table it is named
after. A case that fails says what differed, and how to reproduce it."""

import os
import shlex

import pytest

from .conftest import failure_folder, note_wine_reruns
from .runner import checked


def pytest_line(request, setup):
    """The line that runs one case again through pytest, with the options of
    this run: for a case whose check is more than one run of zorp."""
    config, option = request.config, request.config.option
    args = ["pytest-3", "-c", str(config.inipath), "--rootdir", str(config.rootpath), request.node.nodeid,
            "--zorp", setup.zorp, "--platform", option.platform, "--case-timeout", str(option.case_timeout)]
    for name in ("wineprefix", "helpers", "locales"):
        if getattr(option, name):
            args += [f"--{name}", getattr(option, name)]
    if option.cpu_emulator:
        args.append("--cpu-emulator")
    if option.launcher:
        args += ["--launcher", *option.launcher]  # last: it takes every word after it
    return f"to reproduce: cd {shlex.quote(str(config.rootpath))} && {shlex.join(args)}"


def check(case, setup, request):
    table = request.node.originalname.removeprefix("test_")
    reruns = []
    problems = [problem for problem in checked(case, setup, reruns) if problem]
    note_wine_reruns(request, reruns)
    if problems:
        problems += (case.reproduction(setup, os.path.join(failure_folder(request.config, setup), table, case.name))
                     if hasattr(case, "reproduction") else [pytest_line(request, setup)])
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
