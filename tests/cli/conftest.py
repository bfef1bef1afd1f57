"""The options of the command-line tests, the setup they make, and the
cases of each table as the parameters of its test."""

import os

import pytest

from .system import Setup, figures_of_build
from .tables import TABLES, Skipped


def pytest_addoption(parser):
    group = parser.getgroup("zorp", "the zorp binary under test and how it is run")
    group.addoption("--zorp", help="the binary under test")
    group.addoption("--launcher", nargs="*", default=[], help="runs the binary, e.g. an emulator")
    group.addoption("--platform", choices=["linux", "windows"], default="linux")
    group.addoption("--no-memory-limit", action="store_true",
                    help="skip the cases that limit the address space or the stack (impossible under a sanitizer)")
    group.addoption("--case-timeout", type=float, default=60,
                    help="seconds one run of a program may take before it and all it started are killed")
    group.addoption("--wineprefix", help="the wine prefix zorp.exe runs in; its wineserver opens the files")
    group.addoption("--cpu-emulator", action="store_true",
                    help="the launcher emulates another processor (qemu-user), and its own memory is the process's")
    group.addoption("--helpers", help="the folder of the Windows programs that the tests bring")
    group.addoption("--locales", help="the folder of the locales that name wine's code pages")


def setup_of(config):
    """One setup for the whole session, made from the options."""
    if not hasattr(config, "zorp_setup"):
        option = config.option
        if not option.zorp:
            raise pytest.UsageError("--zorp names the binary under test")
        try:
            figures = figures_of_build(os.path.abspath(option.zorp))
        except OSError as error:
            raise pytest.UsageError(f"--zorp names a binary of a build folder, beside its zorp-figures.json: {error}")
        config.zorp_setup = Setup(
            zorp=os.path.abspath(option.zorp), launcher=option.launcher, windows=option.platform == "windows",
            wineprefix=option.wineprefix, cpu_emulator=option.cpu_emulator,
            memory_limits=not option.no_memory_limit, timeout=option.case_timeout, helpers=option.helpers,
            locales=option.locales, read_block_bytes=figures["read_block_bytes"],
            line_cost_bytes=figures["line_cost_bytes"])
    return config.zorp_setup


@pytest.fixture(scope="session")
def setup(request):
    return setup_of(request.config)


def pytest_generate_tests(metafunc):
    """Each table's test takes its cases, named as the rows are; a table that
    does not apply here is one case that is skipped, with the reason."""
    table_name = getattr(metafunc.function, "table", None)
    if table_name is None:
        return
    setup = setup_of(metafunc.config)
    table = TABLES[table_name]
    reason = table.skip_reason(setup)
    cases = [Skipped(table_name, reason)] if reason else table.cases(setup)
    metafunc.parametrize("case", cases, ids=[case.name for case in cases])
