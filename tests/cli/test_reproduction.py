"""A case that fails prints a line that reproduces it: pasted into a shell,
it runs zorp again as the case ran it and shows the same failure. One case
of each kind, made to fail by a wrong expectation: a plain run, a run under
strace that keeps its trace, a run in a code page under wine, and a run in
a limited address space."""

import os
import subprocess

import pytest

from .conftest import note_wine_reruns
from .memory import MemoryCase
from .arguments import code_page_bytes
from .runner import Case, Sized, checked, verdict_case
from .tables import TYPICAL
from .traces import OrderCase


def failing_cases(setup):
    wrong = setup.out("nicht gefunden")
    cases = {
        "plain": Case("plain", ["in.txt", "out.txt", "Termin"], wrong, before={"in.txt": TYPICAL}),
        "traced": OrderCase("traced", ["in.txt", "out.txt", "Termin"], wrong, before={"in.txt": TYPICAL}),
    }
    if setup.windows:
        # Found only where the code page is 932, which the line must set.
        cases["code_page"] = verdict_case(setup, "code_page", "日本", "nicht gefunden", code_page_bytes("日本\n", 932),
                                          env=setup.code_page_env(932))
    else:
        cases["memory_limited"] = MemoryCase("memory_limited", ["in.txt", "out.txt", "Termin"], wrong,
                                             before={"in.txt": lambda limit: Sized(limit + (16 << 20))}, room=80 << 20)
    return cases


def pytest_generate_tests(metafunc):
    if "kind" in metafunc.fixturenames:
        from .conftest import setup_of
        kinds = failing_cases(setup_of(metafunc.config))
        metafunc.parametrize("kind", [pytest.param(kind, marks=[pytest.mark.memory] if kind == "memory_limited" else [])
                                      for kind in kinds])


def run_line(setup, line, reruns):
    """Runs a reproduce line as a shell runs it pasted; once more where wine
    failed, not zorp."""
    run = subprocess.run(["bash", "-c", line], stdin=subprocess.DEVNULL, capture_output=True, timeout=setup.timeout)
    failure = setup.wine_failure(run.stderr)
    if failure:
        reruns.append(failure)
        run = subprocess.run(["bash", "-c", line], stdin=subprocess.DEVNULL, capture_output=True,
                             timeout=setup.timeout)
    return run


def test_a_reproduction_shows_the_same_failure(setup, kind, tmp_path, request):
    case = failing_cases(setup)[kind]
    reruns = []
    problems = checked(case, setup, reruns)
    assert problems, "the case was meant to fail"
    line = case.reproduction(setup, str(tmp_path / kind), "to reproduce: pytest-3 ...")[0]
    assert line.startswith("to reproduce: cd ")
    rerun = run_line(setup, line.removeprefix("to reproduce: "), reruns)
    note_wine_reruns(request.config, request.node.nodeid, reruns)
    seen = f"stdout {rerun.stdout!r}, expected {case.stdout!r}"
    assert seen in problems, f"the reproduction printed {rerun.stdout!r}; the case failed with {problems}"
    if kind == "traced":
        trace = os.path.join(line.split("cd ", 1)[1].split(" ", 1)[0], "zorp.trace")
        assert os.path.getsize(trace) > 0, "the reproduction left no trace"
