"""A case that fails prints a line that reproduces it: pasted into a shell,
it runs zorp again as the case ran it and shows the same failure. One case
of each kind, made to fail by a wrong expectation: a plain run, a run under
strace that keeps its trace, a run with a tab in its text, which the line
must show, a run in a code page under wine, a run in a limited address
space, and a run on each console that cannot take a line. And a
case that is more than one run prints the pytest line that runs it as this
run does."""

import os
import re
import shutil
import subprocess
from dataclasses import replace
from pathlib import Path

import pytest

from .arguments import code_page_bytes
from .conftest import line_of_pytest, param, run_of_stand_ins, setup_of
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
    (tmp_path / "check").mkdir()
    problems = case.check(setup, tmp_path / "check")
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


# Cases whose printed line must name the options of this run's setup: one
# of more than one run, which under wine counts another number of reads and
# under an emulator needs the launcher; and one that under wine traces the
# wineserver of its prefix.
PRINTED_LINES = ["test_read_error[reads_reckoned_are_the_reads_traced]",
                 "test_order[verdict_before_result_file_found]"]


@pytest.mark.strace
@pytest.mark.skipif(ON_WINDOWS, reason=WINDOWS_LACKS["strace"])
@pytest.mark.parametrize("case_id", PRINTED_LINES, ids=["more_than_one_run", "traced"])
def test_a_printed_pytest_line_runs_the_case_as_this_run_does(setup, request, tmp_path, case_id):
    config = request.config
    tables = Path(__file__).with_name("test_tables.py").relative_to(config.rootpath).as_posix()
    # A zorp without what its build says of its tests beside it: the line
    # alone must name how this run runs it.
    lone = tmp_path / "lone"
    lone.mkdir()
    for name in (Path(setup.zorp).name, "zorp-figures.json"):
        shutil.copy2(Path(setup.zorp).with_name(name), lone)
    line = line_of_pytest(config, f"{tables}::{case_id}", replace(setup, zorp=str(lone / Path(setup.zorp).name)))
    line = line.removeprefix("to reproduce: ")
    # Its own cache, so that the suite's --lf is not touched.
    env = {**os.environ, "PYTEST_ADDOPTS": f"-o cache_dir={tmp_path}"}
    run = subprocess.run(["bash", "-c", line], stdin=subprocess.DEVNULL, capture_output=True, env=env,
                         timeout=10 * setup.timeout)
    output = run.stdout.decode(errors="replace")
    if run.returncode != 0 and "WineFailed" in output:
        raise WineFailed(f"in the printed line's run: {output[-300:]}")
    assert run.returncode == 0 and " 1 passed" in output, f"{line}\ngave {run.returncode}:\n{output[-2000:]}"


# Two cases that fail, run by each of two workers.
FAILING = """
from cli.runner import Case


def test_one(check):
    check(Case("wrong", ["in.txt", "out.txt", "Termin"], b"what zorp never says\\n"))


def test_two(check):
    check(Case("wrong", ["in.txt", "out.txt", "Termin"], b"what zorp never says\\n"))
"""


def test_each_worker_keeps_its_reproductions_apart(setup, tmp_path):
    if setup.platform != "linux":
        pytest.skip("the stand-ins run zorp as Linux does; the folders are pytest's on every system")
    status, output = run_of_stand_ins(tmp_path, FAILING, "-n", "2", "--dist", "each", "--zorp", setup.zorp)
    # Each failure shows its line in its report, and again in the summary
    # where pytest does not shorten it (as under CI).
    folders = set(re.findall(r"to reproduce: cd (\S+) && ", output))
    assert status == pytest.ExitCode.TESTS_FAILED and "4 failed" in output, output[-3000:]
    assert len(folders) == 4, f"two reproductions share a folder: {sorted(folders)}"
    assert all(Path(folder).is_dir() for folder in folders), folders
