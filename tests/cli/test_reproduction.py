"""A case that fails prints a line that reproduces it: pasted into a shell,
it runs zorp again as the case ran it and shows the same failure. One case
of each kind, made to fail by a wrong expectation: a plain run, a run under
strace that keeps its trace, a run with a tab in its text, which the line
must show, a run in a code page under wine, a run in a limited address
space, and a run on each console that cannot take a line. And a
case that is more than one run prints the pytest line that runs it as this
run does."""

import os
import subprocess
from pathlib import Path

import pytest

from .arguments import code_page_bytes
from .conftest import line_of_pytest, param, setup_of
from .memory import MemoryCase
from .runner import CLOSED, FULL_DISK, READER_GONE, Case, Sized, WineFailed, verdict_case
from .system import ON_WINDOWS, WINDOWS_LACKS
from .tables import TYPICAL
from .traces import OrderCase


def failing_cases(setup):
    wrong = setup.out("nicht gefunden")
    cases = [
        Case("plain", ["in.txt", "out.txt", "Termin"], wrong, before={"in.txt": TYPICAL}),
        OrderCase("traced", ["in.txt", "out.txt", "Termin"], wrong, before={"in.txt": TYPICAL}),
        # A text with a character that cannot be seen, which the line must
        # show.
        Case("invisible", ["in.txt", "out.txt", "am\tMontag"], setup.out("gefunden!"), before={"in.txt": TYPICAL}),
    ]
    # The verdict never reaches the console, and the status says so.
    cases += [Case(f"console_{console.replace(' ', '_')}", ["in.txt", "out.txt", "Termin"], None, 0,
                   before={"in.txt": TYPICAL}, after={"in.txt": TYPICAL, "out.txt": setup.result("1")},
                   console=console)
              for console in (FULL_DISK, CLOSED, READER_GONE)]
    if setup.windows:
        # Found only where the code page is 932, which the line must set.
        cases.append(verdict_case(setup, "code_page", "日本", "nicht gefunden", code_page_bytes("日本\n", 932),
                                  code_page=932))
    else:
        cases.append(MemoryCase("memory_limited", ["in.txt", "out.txt", "Termin"], wrong,
                                before={"in.txt": lambda limit: Sized(limit + (16 << 20))}, room=80 << 20))
    return cases


def pytest_generate_tests(metafunc):
    if "case" in metafunc.fixturenames:
        setup = setup_of(metafunc.config)
        metafunc.parametrize("case", [param(setup, case) for case in failing_cases(setup)])


def run_line(setup, line):
    """Runs a reproduce line as a shell runs it pasted; a pipeline's status
    is that of its first command that failed, zorp's where its reader went."""
    if ON_WINDOWS:
        return subprocess.run(line, shell=True, stdin=subprocess.DEVNULL, capture_output=True,
                              timeout=setup.timeout)
    return subprocess.run(["bash", "-o", "pipefail", "-c", line], stdin=subprocess.DEVNULL, capture_output=True,
                          timeout=setup.timeout)


def test_a_reproduction_shows_the_same_failure(setup, case, tmp_path):
    problems = case.check(setup)
    assert problems, "the case was meant to fail"
    line = case.reproduction(setup, tmp_path / case.name, "to reproduce: pytest-3 ...")[0]
    assert line.startswith("to reproduce: cd ")
    if not ON_WINDOWS:
        assert "\t" not in line, f"the line holds a tab that cannot be seen: {line!r}"
    rerun = run_line(setup, line.removeprefix("to reproduce: "))
    if case.stdout is None:
        seen = f"exit status {rerun.returncode}, expected {case.status}"
    else:
        seen = f"stdout {rerun.stdout!r}, expected {case.stdout!r}"
    # What the reproduction showed counts; where it differs and wine failed
    # in it, wine may be why.
    failure = setup.wine_failure(rerun.stderr)
    if seen not in problems and failure:
        raise WineFailed(failure)
    assert seen in problems, f"the reproduction gave {seen!r}; the case failed with {problems}"
    if case.name == "traced":
        assert (tmp_path / "traced" / "zorp.trace").stat().st_size > 0, "the reproduction left no trace"


# A case of more than one run, whose line must name the options of this
# run's setup: under wine the case counts another number of reads, and
# under an emulator it needs the launcher.
MORE_THAN_ONE_RUN = "test_read_error[reads_reckoned_are_the_reads_traced]"


@pytest.mark.strace
@pytest.mark.skipif(ON_WINDOWS, reason=WINDOWS_LACKS["strace"])
def test_a_printed_pytest_line_runs_the_case_as_this_run_does(setup, request, tmp_path):
    config = request.config
    tables = Path(__file__).with_name("test_tables.py").relative_to(config.rootpath).as_posix()
    line = line_of_pytest(config, f"{tables}::{MORE_THAN_ONE_RUN}", setup).removeprefix("to reproduce: ")
    # Its own cache, so that the suite's --lf is not touched.
    env = {**os.environ, "PYTEST_ADDOPTS": f"-o cache_dir={tmp_path}"}
    run = subprocess.run(["bash", "-c", line], stdin=subprocess.DEVNULL, capture_output=True, env=env,
                         timeout=10 * setup.timeout)
    output = run.stdout.decode(errors="replace")
    if run.returncode != 0 and "WineFailed" in output:
        raise WineFailed(f"in the printed line's run: {output[-300:]}")
    assert run.returncode == 0 and " 1 passed" in output, f"{line}\ngave {run.returncode}:\n{output[-2000:]}"
