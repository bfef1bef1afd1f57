"""The setup that the options make, the check of a case that fails the test
with what differed and how to reproduce it, and the folder of those
reproductions."""

import shlex
import subprocess
import tempfile
from pathlib import Path

import pytest

from .runner import Skipped
from .system import ON_WINDOWS, Setup, figures_of_build

SETUP = pytest.StashKey[Setup]()


def setup_of(config):
    """One setup for the whole session, made from the options."""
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
        config.stash[SETUP] = Setup(
            zorp=str(zorp), platform=option.platform, launcher=option.launcher, wineprefix=option.wineprefix,
            cpu_emulator=option.cpu_emulator, timeout=option.case_timeout, helpers=option.helpers,
            locales=option.locales, **figures)
    return config.stash[SETUP]


@pytest.fixture(scope="session")
def setup(request):
    return setup_of(request.config)


# A case under wine in which wine itself failed (runner.WineFailed) runs once
# more, and no other: zorp is single-threaded and deterministic, so a fault
# of its own fails the second time too. pytest-rerunfailures matches this
# against the first line of a failure: the exception's qualified name.
WINE_FAILED = r"^(\w+\.)*WineFailed: "


def pytest_configure(config):
    if config.option.platform != "windows":
        return
    if not config.pluginmanager.hasplugin("rerunfailures"):
        pytest.exit("the tests under wine need pytest-rerunfailures (Debian: python3-pytest-rerunfailures)",
                    pytest.ExitCode.USAGE_ERROR)
    if not config.option.reruns:
        config.option.reruns, config.option.only_rerun = 1, [WINE_FAILED]


def param(setup, case):
    """A case of a table as pytest's parameter: named after the case, marked
    as it is, and skipped with its reason where it cannot run here."""
    reason = case.reason if isinstance(case, Skipped) else setup.cannot_run(case)
    if isinstance(case, Skipped):
        case = case.case
    marks = [getattr(pytest.mark, mark) for mark in sorted(case.marks())]
    if reason:
        marks.append(pytest.mark.skip(reason=reason))
    return pytest.param(case, id=case.name, marks=marks)


def line_of_pytest(config, nodeid, setup):
    """The line that runs one case again through pytest, with the options
    that made this run's setup."""
    option = config.option
    # Debian names its pytest pytest-3; on Windows pytest is a module of
    # the Python it was installed for.
    pytest_command = ["python", "-m", "pytest"] if ON_WINDOWS else ["pytest-3"]
    args = [*pytest_command, "-c", str(config.inipath), "--rootdir", str(config.rootpath), nodeid,
            "--zorp", setup.zorp, "--platform", setup.platform, "--case-timeout", str(option.case_timeout)]
    for name in ("wineprefix", "helpers", "locales"):
        if getattr(option, name):
            args += [f"--{name}", getattr(option, name)]
    if option.cpu_emulator:
        args.append("--cpu-emulator")
    if option.launcher:
        args += ["--launcher", *option.launcher]  # last: it takes every word after it
    if ON_WINDOWS:
        return f'to reproduce: cd /d "{config.rootpath}" && {subprocess.list2cmdline(args)}'
    return f"to reproduce: cd {shlex.quote(str(config.rootpath))} && {shlex.join(args)}"


FAILURE_FOLDER = pytest.StashKey[Path]()


def failure_folder(config, setup):
    """The folder of this run's reproductions of failed cases, made at the
    first failure: in the checkout's build folder, and this run's own (each
    of pytest's workers has its own), so that no other run, beside it or
    later, of this checkout or another, writes into it."""
    if FAILURE_FOLDER not in config.stash:
        parent = Path(config.rootpath, "build", "zorp-failed")
        parent.mkdir(parents=True, exist_ok=True)
        config.stash[FAILURE_FOLDER] = Path(tempfile.mkdtemp(prefix=Path(setup.zorp).name + "-", dir=parent))
    return config.stash[FAILURE_FOLDER]


@pytest.fixture
def check(setup, request):
    """Checks a case of the test's table, and fails the test where it did
    not pass: with what differed, and the lines that reproduce the case.
    Where wine failed, not zorp, the case's WineFailed goes up to pytest,
    which runs the test again where --only-rerun names it."""
    def check_case(case):
        problems = case.check(setup)
        if problems:
            behaviour = request.node.originalname.removeprefix("test_")
            folder = failure_folder(request.config, setup) / behaviour / case.name
            line = line_of_pytest(request.config, request.node.nodeid, setup)
            pytest.fail("\n".join([*problems, *case.reproduction(setup, folder, line)]), pytrace=False)
    return check_case


@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_makereport(item, call):
    """A failure without a traceback (pytest.fail(..., pytrace=False)) has no
    line that says what crashed, which pytest-rerunfailures 10.2, Debian 12's,
    reads for --only-rerun and then fails on: the first line of the message
    is that line."""
    report = (yield).get_result()
    if report.failed and getattr(report.longrepr, "reprcrash", False) is None and call.excinfo is not None:
        from _pytest._code.code import ReprFileLocation
        message = str(call.excinfo.value).partition("\n")[0]
        report.longrepr.reprcrash = ReprFileLocation(str(item.path), 0, message)
