"""The setup that the options make, and what zorp's build says of its
tests; the wineserver of a run under wine; and the check of a case, which
fails the test with what differed and how to reproduce it."""

import os
import shutil
import subprocess
import sys
from pathlib import Path

import pytest

from .runner import case_and_marks, shell_word, shell_words
from .system import ON_WINDOWS, Setup, figures_of_build, tests_setup_of_build
from .wine import one_wineserver_for_the_run

SETUP = pytest.StashKey[Setup]()


def setup_of(config):
    """One setup for the whole session, made from the options, and where
    they do not name something, from what zorp's build says of its tests."""
    if SETUP not in config.stash:
        option = config.option
        zorp = Path(option.zorp or Path(config.rootpath, "build", "test", "zorp")).absolute()
        if not zorp.exists():
            pytest.exit(f"there is no zorp to test at {zorp}: 'cmake --workflow --preset test' builds it,"
                        " or --zorp names another", pytest.ExitCode.USAGE_ERROR)
        try:
            figures = figures_of_build(zorp)
        except OSError as error:
            pytest.exit(f"--zorp names a binary of a build folder, beside its zorp-figures.json: {error}",
                        pytest.ExitCode.USAGE_ERROR)
        named = {"platform": option.platform, "launcher": option.launcher, "wineprefix": option.wineprefix,
                 "cpu_emulator": option.cpu_emulator or None, "helpers": option.helpers, "locales": option.locales}
        built = tests_setup_of_build(zorp)
        setup = Setup(zorp=str(zorp), timeout=option.case_timeout, **figures, **{
            **built, **{name: value for name, value in named.items() if value is not None}})
        lacking = [f"--{name}" for name in ("wineprefix", "helpers", "locales") if not getattr(setup, name)]
        if setup.under_wine and lacking:
            pytest.exit(f"under wine the tests need {', '.join(lacking)}, which zorp's build names beside it"
                        " in zorp-tests.json where it has the tests", pytest.ExitCode.USAGE_ERROR)
        config.stash[SETUP] = setup
    return config.stash[SETUP]


@pytest.fixture(scope="session")
def setup(request):
    """The setup of the run; under wine with a wineserver for it, which
    this worker shares with the others."""
    setup = setup_of(request.config)
    with pytest.MonkeyPatch.context() as patch, one_wineserver_for_the_run(setup):
        if setup.gcov_error_file:
            patch.setenv("GCOV_ERROR_FILE", setup.gcov_error_file)
        yield setup


# A case under wine in which wine itself failed (runner.WineFailed) runs once
# more, and no other: zorp is single-threaded and deterministic, so a fault
# of its own fails the second time too. pytest-rerunfailures matches this
# against the first line of a failure: the exception's qualified name.
WINE_FAILED = r"^(\w+\.)*WineFailed: "


def pytest_configure(config):
    option = config.option
    built = tests_setup_of_build(option.zorp) if option.zorp else {}
    if (option.platform or built.get("platform")) != "windows":
        return
    if not config.pluginmanager.hasplugin("rerunfailures"):
        pytest.exit("the tests under wine need pytest-rerunfailures (Debian: python3-pytest-rerunfailures)",
                    pytest.ExitCode.USAGE_ERROR)
    if not config.option.reruns:
        config.option.reruns, config.option.only_rerun = 1, [WINE_FAILED]


def param(setup, row):
    """A row of a table as pytest's parameter: a case, or a case that
    unless() made a parameter, skipped where it cannot run here; named
    after the case, marked as it is, and skipped where this system cannot
    give it what it needs."""
    case, marks = case_and_marks(row)
    marks += [getattr(pytest.mark, mark) for mark in sorted(case.marks())]
    reason = setup.cannot_run(case)
    marks.append(pytest.mark.skipif(reason is not None, reason=reason or ""))
    return pytest.param(case, id=case.name, marks=marks)


def line_of_pytest(config, nodeid, setup):
    """The line that runs one case again through pytest, as this run's
    setup ran it."""
    # Debian names its pytest pytest-3; on Windows pytest is a module of
    # the Python it was installed for.
    pytest_command = ["python", "-m", "pytest"] if ON_WINDOWS else ["pytest-3"]
    args = [*pytest_command, "-c", str(config.inipath), "--rootdir", str(config.rootpath), nodeid,
            "--zorp", setup.zorp, "--platform", setup.platform, "--case-timeout", str(setup.timeout)]
    for name in ("wineprefix", "helpers", "locales"):
        if getattr(setup, name):
            args += [f"--{name}", getattr(setup, name)]
    if setup.cpu_emulator:
        args.append("--cpu-emulator")
    if setup.launcher:
        args += ["--launcher", *setup.launcher]  # last: it takes every word after it
    if ON_WINDOWS:
        return f'to reproduce: cd /d "{config.rootpath}" && {subprocess.list2cmdline(args)}'
    return f"to reproduce: cd {shell_word(config.rootpath)} && {shell_words(args)}"


def run_of_stand_ins(folder, stand_ins, *options):
    """A pytest run of stand_ins, the text of a test file, in folder, under
    the harness's options and hooks as a run of the suite has them; the
    stand-ins find folder in ZORP_STAND_INS. Its status and output."""
    (folder / "test_stand_ins.py").write_text(stand_ins)
    root = Path(__file__).parents[2]
    env = {**os.environ, "PYTHONPATH": os.pathsep.join([str(root), str(root / "tests")]),
           "ZORP_STAND_INS": str(folder)}
    run = subprocess.run([sys.executable, "-m", "pytest", "-p", "conftest", "-p", "cli.conftest", "-c",
                          str(root / "pytest.ini"), "--rootdir", str(folder), "-o", f"cache_dir={folder / 'cache'}",
                          str(folder / "test_stand_ins.py"), *options],
                         cwd=folder, env=env, capture_output=True, text=True, timeout=300)
    return run.returncode, run.stdout + run.stderr


class CaseFailed(AssertionError):
    """A case did not pass: its message, what differed and how to reproduce
    it, the first line of which is what pytest-rerunfailures matches."""


@pytest.fixture
def check(setup, request, tmp_path):
    """Checks a case of the test's table in a folder of its own, and fails
    the test where it did not pass: with what differed, and the lines that
    reproduce the case from its files as they were, in the test's folder.
    Where wine failed, not zorp, the case's WineFailed goes up to pytest,
    which runs the test again where --only-rerun names it. What the case
    made goes when it is done."""
    def check_case(case):
        __tracebackhide__ = True
        folder = tmp_path / "case"
        folder.mkdir()
        try:
            problems = case.check(setup, folder)
        finally:
            shutil.rmtree(folder, ignore_errors=True)
        if problems:
            line = line_of_pytest(request.config, request.node.nodeid, setup)
            raise CaseFailed("\n".join([*problems, *case.reproduction(setup, tmp_path / "reproduction", line)]))
    return check_case
