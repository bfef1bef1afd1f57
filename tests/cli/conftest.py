"""The setup that the options make, the collection of the tables' cases,
and what the harness keeps over a session: the reruns where wine failed,
the folder of the reproductions, and the cache of --lf."""

import fcntl
import os
import tempfile

import pytest

from .system import Setup, figures_of_build

SETUP = pytest.StashKey[Setup]()


def setup_of(config):
    """One setup for the whole session, made from the options."""
    if SETUP not in config.stash:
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
        config.stash[SETUP] = Setup(
            zorp=zorp, launcher=option.launcher, windows=option.platform == "windows",
            wineprefix=option.wineprefix, cpu_emulator=option.cpu_emulator,
            timeout=option.case_timeout, helpers=option.helpers,
            locales=option.locales, read_block_bytes=figures["read_block_bytes"],
            line_cost_bytes=figures["line_cost_bytes"])
    return config.stash[SETUP]


@pytest.fixture(scope="session")
def setup(request):
    return setup_of(request.config)


def pytest_pycollect_makemodule(module_path, parent):
    """The tables are data, not Python functions: test_tables.py is collected
    by a collector of its own, whose tests are their cases."""
    if module_path.name == "test_tables.py":
        from .test_tables import TableFile
        return TableFile.from_parent(parent, path=module_path)
    return None


WINE_RERUNS = pytest.StashKey[list]()
FAILURE_FOLDER = pytest.StashKey[str]()


def note_wine_reruns(config, nodeid, reruns):
    """Notes that wine failed in a test, which ran its case again, for the
    summary at the end."""
    config.stash.setdefault(WINE_RERUNS, []).extend(f"{nodeid}: {why}" for why in reruns)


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
