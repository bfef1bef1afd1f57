"""The options of the command-line tests, the setup they make, and the
cases of each table as the parameters of its test."""

import fcntl
import os
import tempfile

import pytest
from _pytest.mark.structures import ParameterSet

from .system import Setup, figures_of_build
from .tables import TABLES


def setup_of(config):
    """One setup for the whole session, made from the options."""
    if not hasattr(config, "zorp_setup"):
        option = config.option
        zorp = os.path.abspath(option.zorp or os.path.join(config.rootpath, "build", "test", "zorp"))
        if not os.path.exists(zorp):
            pytest.exit(f"there is no zorp to test at {zorp}: 'cmake --workflow --preset test' builds it,"
                        " or --zorp names another", pytest.ExitCode.USAGE_ERROR)
        try:
            figures = figures_of_build(zorp)
        except OSError as error:
            pytest.exit(f"--zorp names a binary of a build folder, beside its zorp-figures.json: {error}",
                        pytest.ExitCode.USAGE_ERROR)
        config.zorp_setup = Setup(
            zorp=zorp, launcher=option.launcher, windows=option.platform == "windows",
            wineprefix=option.wineprefix, cpu_emulator=option.cpu_emulator,
            timeout=option.case_timeout, helpers=option.helpers,
            locales=option.locales, read_block_bytes=figures["read_block_bytes"],
            line_cost_bytes=figures["line_cost_bytes"])
    return config.zorp_setup


@pytest.fixture(scope="session")
def setup(request):
    return setup_of(request.config)


def pytest_generate_tests(metafunc):
    """Each table's test takes its cases, named as the rows are, and marked
    as the table is; a table that does not apply here is one row that is
    skipped, with the reason. A table is the test's name without test_."""
    table = TABLES.get(metafunc.function.__name__.removeprefix("test_"))
    if table is None or "case" not in metafunc.fixturenames:
        return
    setup = setup_of(metafunc.config)
    marks = table.marks()
    reason = table.skip_reason(setup)
    if reason:
        params = [pytest.param(None, id=metafunc.function.__name__.removeprefix("test_"),
                               marks=[*marks, pytest.mark.skip(reason=reason)])]
    else:
        params = [pytest.param(*case.values, id=case.id, marks=[*marks, *case.marks]) if isinstance(case, ParameterSet)
                  else pytest.param(case, id=case.name, marks=marks) for case in table.cases(setup)]
    metafunc.parametrize("case", params)


WINE_RERUNS = pytest.StashKey[list]()
FAILURE_FOLDER = pytest.StashKey[str]()


def note_wine_reruns(request, reruns):
    """Notes that wine failed in a test, which ran its case again, for the
    summary at the end."""
    request.config.stash.setdefault(WINE_RERUNS, []).extend(f"{request.node.nodeid}: {why}" for why in reruns)


def failure_folder(config, setup):
    """The folder of this run's reproductions of failed cases, made at the
    first failure: in the checkout's build folder, and this run's own, so
    that no other run, beside it or later, of this checkout or another,
    writes into it."""
    if FAILURE_FOLDER not in config.stash:
        parent = os.path.join(config.rootpath, "build", "zorp-failed")
        os.makedirs(parent, exist_ok=True)
        config.stash[FAILURE_FOLDER] = tempfile.mkdtemp(prefix=os.path.basename(setup.zorp) + "-", dir=parent)
    return config.stash[FAILURE_FOLDER]


def pytest_terminal_summary(terminalreporter, config):
    """Every case that wine failed in and that ran again, named, so that a
    rate that rises is seen; .ci/run counts these lines."""
    reruns = config.stash.get(WINE_RERUNS, [])
    if reruns:
        terminalreporter.section("wine failed, not zorp: run again")
        for rerun in reruns:
            terminalreporter.line(f"wine failed and the case ran again: {rerun}")


# pytest keeps the tests that failed for --lf in its cache, and each run
# writes what it knew when it started, with its own results: runs side by
# side, as CTest makes one a table, would each drop what the others found.
# Each run therefore writes under a lock, and takes from the cache as it is
# then all but the tests it ran itself.
LAST_FAILED = "cache/lastfailed"


class LastFailedMerged:
    def __init__(self):
        self.ran, self.failed = set(), set()

    def pytest_runtest_logreport(self, report):
        self.ran.add(report.nodeid)
        if report.failed:
            self.failed.add(report.nodeid)

    @pytest.hookimpl(hookwrapper=True)
    def pytest_sessionfinish(self, session):
        cache = session.config.cache
        with open(os.path.join(cache.mkdir("cache"), "lastfailed.lock"), "w") as lock:
            fcntl.flock(lock, fcntl.LOCK_EX)
            others = [nodeid for nodeid in cache.get(LAST_FAILED, {}) if nodeid not in self.ran]
            yield
            cache.set(LAST_FAILED, {nodeid: True for nodeid in [*others, *sorted(self.failed)]})


def pytest_configure(config):
    if getattr(config, "cache", None) is not None:
        config.pluginmanager.register(LastFailedMerged(), "zorp-last-failed-merged")
