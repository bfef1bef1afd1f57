"""What the tables rely on in their harness and pytest does not promise: a
run that takes too long is ended with everything it started, a file's text
is decoded by zorp's rule, a case runs again only where wine failed, a row
is skipped only where it cannot run, CTest never takes a failed run for a
skipped one, and the suite collects on Windows itself."""

import json
import re
import shlex
import subprocess
import sys
import time
from pathlib import Path

import pytest

from . import test_tables
from .conftest import run_of_stand_ins
from .runner import Case, WineFailed, case_and_marks
from .system import ON_WINDOWS, WINDOWS_LACKS, Setup, text_of

HARNESS = Path(__file__).parent


@pytest.mark.skipif(ON_WINDOWS, reason=WINDOWS_LACKS["posix_shell"])
def test_a_run_that_takes_too_long_leaves_no_process_behind(tmp_path):
    from .runner import run_to_end
    # The shell starts a child that would outlive it, as strace's tracee or
    # an emulator's program would, and names it in a file.
    child = tmp_path / "child"
    start = time.monotonic()
    with pytest.raises(subprocess.TimeoutExpired):
        run_to_end(["sh", "-c", f"sleep 60 & echo $! > {child}; wait"], 0.5)
    assert time.monotonic() - start < 10
    pid = int(child.read_text())
    # A killed process may stay a zombie until its parent, itself killed, is
    # reaped by init; it runs no more either way.
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline:
        try:
            state = Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()[0]
        except FileNotFoundError:
            return
        if state == "Z":
            return
        time.sleep(0.05)
    pytest.fail(f"the child {pid} still runs after its run was ended")


@pytest.mark.parametrize("content, text", [
    (b"\xff\xfe" + "a😀".encode("utf-16-le"), "a😀"),
    # A high surrogate, then an odd last byte: two characters of their own.
    (b"\xff\xfe\x00\xd8\x41", "\ufffd\ufffd"),
    (b"\xfe\xff\xdc\x00\xd8\x00", "\ufffd\ufffd"),
    (b"\xef\xbb\xbf\xff", "\udcff"),
    (b"M\xfcller", "M\udcfcller"),
], ids=["utf16le_pair", "high_surrogate_then_odd_byte", "low_before_high", "utf8_mark_keeps_bytes", "no_mark"])
def test_text_of_decodes_by_zorps_rule(content, text):
    assert text_of(content) == text.encode("utf-8", "surrogateescape")


# A stand-in for zorp.exe under wine: a shell that runs a script in the
# case's folder. Wine's own words, as it fails to start a program or to end
# its process.
WINE_START_FAILURE = "err:virtual:virtual_alloc_first_teb wine: failed to map the shared user data: c0000018"
WINE_END_FAILURE = "Inconsistency detected by ld.so: dl-fini.c: 87: _dl_fini: Assertion `i == _rtld_local._dl_ns[ns]._ns_nloaded' failed!"


def says(text):
    return f"printf '{text}\\r\\n'"


def on_stderr(words):
    return f"echo {shlex.quote(words)} >&2"


@pytest.mark.skipif(ON_WINDOWS, reason=WINDOWS_LACKS["posix_shell"])
@pytest.mark.parametrize("platform, script, outcome", [
    ("windows", f"{on_stderr(WINE_START_FAILURE)}; exit 1", "run again"),
    ("windows", f"{says('gefunden!')}; {on_stderr(WINE_END_FAILURE)}; exit 127", "run again"),
    # What the program said before wine failed still counts.
    ("windows", f"{says('nicht gefunden')}; {on_stderr(WINE_END_FAILURE)}; exit 127", "failed"),
    ("windows", f"{says('gefunden!')}; {on_stderr(WINE_START_FAILURE)}", "run again"),
    ("windows", f"{says('nicht gefunden')}; {on_stderr(WINE_START_FAILURE)}", "failed"),
    # zorp's own failures, with no output or with words on standard error,
    # are not wine's.
    ("windows", "exit 1", "failed"),
    ("windows", f"echo 'Unable to open file' >&2; {says('gefunden!')}", "failed"),
    ("linux", f"{on_stderr(WINE_START_FAILURE)}; exit 1", "failed"),
    ("windows", says("gefunden!"), "passed"),
], ids=["wine_fails_to_start", "wine_fails_at_the_end", "wine_fails_at_the_end_after_a_wrong_verdict",
        "wine_words_after_the_verdict", "wine_words_after_a_wrong_verdict", "program_fails_without_output", "program_writes_to_standard_error",
        "wine_words_on_linux", "program_passes"])
def test_a_case_runs_again_only_where_wine_failed(platform, script, outcome, tmp_path):
    setup = Setup(zorp="/bin/sh", platform=platform, timeout=30)
    case = Case("stand_in", ["-c", script], b"gefunden!\r\n")
    try:
        seen = "failed" if case.check(setup, tmp_path) else "passed"
    except WineFailed:
        seen = "run again"
    assert seen == outcome


# Cases that fail once, then pass: one for a reason of its own, as a fault
# that shows now and then would, and one as wine fails by itself.
FAILING_ONCE = """
import os
from pathlib import Path
from cli.runner import WineFailed


def first_time(name):
    mark = Path(os.environ["ZORP_STAND_INS"], name)
    first = not mark.exists()
    mark.touch()
    return first


def test_fails_once():
    assert not first_time("fault"), "a fault of zorp's that shows now and then"


def test_wine_fails_once():
    if first_time("wine"):
        raise WineFailed("0044:err:virtual:map_fixed_area out of memory")
"""


@pytest.mark.skipif(ON_WINDOWS, reason=WINDOWS_LACKS["wine"])
def test_only_wine_failed_is_run_again(tmp_path):
    """Under wine pytest-rerunfailures runs a case again where wine failed,
    and a case that fails for a reason of its own fails, if only once."""
    status, output = run_of_stand_ins(tmp_path, FAILING_ONCE, "--platform", "windows", "--zorp", "zorp.exe")
    assert status == pytest.ExitCode.TESTS_FAILED, output
    assert re.search(r"FAILED .*test_fails_once", output), output
    assert re.search(r"RERUN .*test_wine_fails_once", output), output
    assert not re.search(r"RERUN .*test_fails_once", output), output
    assert re.search(r"\b1 failed, 1 passed, 1 rerun\b", output), output


def table_tests():
    return [test for name, test in vars(test_tables).items()
            if name.startswith("test_") and any(mark.name == "rows" for mark in test.pytestmark)]


def test_on_linux_a_row_is_skipped_only_for_needing_windows():
    """On Linux, run natively, every row runs but those that need Windows:
    no emulator's reason, nor wine's, skips a row there."""
    setup = Setup(zorp="zorp", platform="linux", read_block_bytes=16384, line_cost_bytes=100)
    rows = [(test, row) for test in table_tests()
            for row in next(mark for mark in test.pytestmark if mark.name == "rows").args[0](setup)]
    skipped = {f"{test.__name__}[{case_and_marks(row)[0].name}]": mark.kwargs["reason"] for test, row in rows
               for mark in case_and_marks(row)[1] if mark.name == "skipif" and mark.args[0]}
    assert skipped, "the tables of Windows alone have rows that are skipped on Linux"
    assert all(reason.startswith("needs Windows: ") for reason in skipped.values()), skipped


def build_folder(zorp):
    """The CMake build folder that holds zorp, or None."""
    return next((folder for folder in Path(zorp).parents if (folder / "CMakeCache.txt").exists()), None)


# What the summary of a pytest run with failed rows looks like.
FAILED_RUNS = ["==== 1 failed, 3 skipped in 0.50s ====", "==== 2 failed in 1.00s ====",
               "==== 1 failed, 10 passed, 2 skipped, 1 rerun in 5.00s ===="]


def test_ctest_never_takes_a_failed_run_for_a_skipped_one(setup, tmp_path):
    folder = build_folder(setup.zorp)
    if folder is None:
        pytest.skip(f"{setup.zorp} was not built here by CMake, whose CTest runs the suite")
    # CTest lists the tests of a copy of the build's test files, as it
    # writes its log beside them: the log of the run that runs this check
    # stays whole. The copies leave out the unit tests, which GoogleTest's
    # files include for one configuration of the build.
    for testfile in folder.rglob("CTestTestfile.cmake"):
        copy = tmp_path / testfile.relative_to(folder)
        copy.parent.mkdir(parents=True, exist_ok=True)
        copy.write_text("".join(line for line in testfile.read_text().splitlines(keepends=True)
                                if not line.startswith("include(")))
    # A build of several configurations lists its tests for one alone:
    # zorp's, whose folder it is named after.
    cache = (folder / "CMakeCache.txt").read_text()
    configuration = ["-C", Path(setup.zorp).parent.name] if "CMAKE_CONFIGURATION_TYPES:" in cache else []
    listed = subprocess.run(["ctest", "--test-dir", str(tmp_path), *configuration, "--show-only=json-v1"],
                            capture_output=True, check=True)
    tests = json.loads(listed.stdout)["tests"]
    assert any(any("pytest" in Path(word).name for word in test.get("command", [])) for test in tests), \
        "CTest lists no run of pytest"
    problems = []
    for test in tests:
        properties = {item["name"]: item["value"] for item in test.get("properties", [])}
        if not any("pytest" in Path(word).name for word in test.get("command", [])):
            continue
        for expression in properties.get("SKIP_REGULAR_EXPRESSION", []):
            problems += [f"{test['name']}: {expression!r} takes {run!r} for skipped"
                         for run in FAILED_RUNS if re.search(expression, run)]
        if properties.get("SKIP_RETURN_CODE") not in (None, 5):
            problems.append(f"{test['name']}: status {properties['SKIP_RETURN_CODE']} shows as skipped")
    assert not problems


# Collects the suite and writes each row's id, the reason where it is
# skipped, and what it expects of a run: its status, and the command it
# runs, with what runs in front of zorp. As on Windows itself, the harness
# takes this system for Windows and the modules of POSIX alone are missing.
COLLECTING = """
import json, sys
sys.path.insert(0, {tests!r})
{prelude}
import pytest
from cli.conftest import setup_of

class Rows:
    def pytest_collection_modifyitems(self, config, items):
        setup, rows = setup_of(config), {{}}
        for item in items:
            reasons = [mark.kwargs.get("reason") for mark in item.iter_markers("skip")]
            reasons += [mark.kwargs.get("reason") for mark in item.iter_markers("skipif") if mark.args[0]]
            case = getattr(item, "callspec", None) and item.callspec.params.get("case")
            args = getattr(case, "args", None)
            rows[item.nodeid] = {{
                "skipped": bool(reasons), "reason": reasons[0] if reasons else None,
                "status": getattr(case, "status", None),
                "command": None if args is None else [*case.wrapper, *setup.command(args, case.program)],
            }}
        with open({report!r}, "w") as f:
            json.dump(rows, f)
        items[:] = []

sys.exit(pytest.main(sys.argv[1:], plugins=[Rows()]))
"""
AS_ON_WINDOWS = """
sys.modules.update(fcntl=None, resource=None, termios=None)
import cli.system
cli.system.ON_WINDOWS = True
cli.system.windows_ansi_code_page = lambda: 1252
"""
FIGURES = ('{"read_block_bytes": 16384, "line_piece_bytes": 2097152, "long_line_bytes": 32768,'
           ' "first_piece_bytes": 65536, "line_cost_bytes": 17}')


def collected(tmp_path, platform, prelude=""):
    """The rows of the suite collected with a fake build of zorp.exe for
    platform: whether each is skipped and why, its status and its command."""
    build = tmp_path / platform
    build.mkdir()
    (build / "zorp.exe").touch()
    (build / "zorp-figures.json").write_text(FIGURES)
    report = tmp_path / f"{platform}.json"
    script = COLLECTING.format(tests=str(HARNESS.parent), prelude=prelude, report=str(report))
    root = HARNESS.parents[1]
    run = subprocess.run([sys.executable, "-c", script, "-c", str(root / "pytest.ini"), "--rootdir", str(root),
                          "-o", f"cache_dir={tmp_path / 'cache'}", str(HARNESS),
                          "--zorp", str(build / "zorp.exe"), "--platform", platform, "--helpers", str(build),
                          "--wineprefix", str(tmp_path / "wineprefix"), "--locales", str(tmp_path / "locales")],
                         cwd=root, capture_output=True, timeout=300)
    assert run.returncode == pytest.ExitCode.NO_TESTS_COLLECTED, run.stdout.decode()[-3000:]
    return json.loads(report.read_text())


# What a row runs that Windows itself lacks: it must be skipped there.
POSIX_ALONE = ("strace", "prlimit", "wine", "/dev/full", "qemu")


def test_the_suite_collects_as_on_windows_itself(tmp_path):
    native = collected(tmp_path, "windows-native", AS_ON_WINDOWS)
    under_wine = collected(tmp_path, "windows")
    assert sorted(native) == sorted(under_wine)
    lacks = set(WINDOWS_LACKS.values())
    code_page = "the ANSI code page of this Windows is 1252, not 932"
    problems = []
    for name, row in native.items():
        if row["skipped"]:
            if not row["reason"]:
                problems.append(f"{name} is skipped with no reason")
            elif row["reason"] not in lacks | {code_page} and not under_wine[name]["skipped"]:
                problems.append(f"{name} is skipped for {row['reason']!r}, which Windows itself does not lack")
            continue
        if row["status"] is not None and not 0 <= row["status"] < 1 << 32:
            problems.append(f"{name} expects the status {row['status']}, which Python on Windows never reports")
        words = row["command"] or []
        if under_wine[name]["status"] == 255 and row["status"] != 0xFFFFFFFF:
            problems.append(f"{name} expects {row['status']} where Python on Windows reports -1 as 4294967295")
        problems += [f"{name} runs {word!r}, which Windows itself has not" for word in words
                     if any(tool in word for tool in POSIX_ALONE)]
        problems += [f"{name} names {word!r} by wine's drive Z:" for word in words if "Z:" in word]
        if words and not (Path(words[0]).name in ("zorp.exe", "cmd") or words[0].endswith(".exe")):
            problems.append(f"{name} runs {words[0]!r}, not zorp.exe, cmd or a program of the tests")
    assert not problems, "\n".join(problems)
    assert any(row["reason"] in lacks for row in native.values())
    assert any(row["reason"] == code_page for row in native.values())
    assert any(not row["skipped"] and "1252_" in name for name, row in native.items())
    assert any(not row["skipped"] and row["status"] == 0xFFFFFFFF for row in native.values())
