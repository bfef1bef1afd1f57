"""What the tables rely on in their harness and pytest does not promise: a
run that takes too long is ended with everything it started, a file's text
is decoded by zorp's rule, and a case runs again only where wine failed."""

import os
import shlex
import subprocess
import time

import pytest

from .runner import Case, checked, run_to_end
from .system import Setup, text_of


def test_a_run_that_takes_too_long_leaves_no_process_behind(tmp_path):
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
            with open(f"/proc/{pid}/stat") as f:
                state = f.read().rsplit(")", 1)[1].split()[0]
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
# its process; a count file outside the folder makes a failure happen once.
WINE_START_FAILURE = "err:virtual:virtual_alloc_first_teb wine: failed to map the shared user data: c0000018"
WINE_END_FAILURE = "Inconsistency detected by ld.so: dl-fini.c: 87: _dl_fini: Assertion `i == _rtld_local._dl_ns[ns]._ns_nloaded' failed!"
VERDICT = "printf 'gefunden!\\r\\n'"


def once(count, script):
    return f"if [ ! -e {count} ]; then : > {count}; {script}; fi; "


@pytest.mark.parametrize("windows, script, problems_seen, reruns_seen", [
    (True, "{once_start}" + VERDICT, False, 1),
    (True, "{once_end}" + VERDICT, False, 1),
    (True, f"echo '{WINE_START_FAILURE}' >&2; exit 1", True, 1),
    # zorp's own failures, with no output or with words on standard error,
    # are not wine's: they fail at once.
    (True, "exit 1", True, 0),
    (True, "echo 'Unable to open file' >&2; " + VERDICT, True, 0),
    (False, "{once_start}" + VERDICT, True, 0),
], ids=["wine_fails_to_start_once", "wine_fails_at_the_end_once", "wine_fails_every_time",
        "program_fails_without_output", "program_writes_to_standard_error", "wine_words_on_linux"])
def test_a_case_runs_again_only_where_wine_failed(tmp_path, windows, script, problems_seen, reruns_seen):
    count = tmp_path / "count"
    script = script.format(once_start=once(count, f"echo {shlex.quote(WINE_START_FAILURE)} >&2; exit 1"),
                           once_end=once(count, f"{VERDICT}; echo {shlex.quote(WINE_END_FAILURE)} >&2; exit 127"))
    setup = Setup(zorp="/bin/sh", windows=windows, timeout=30)
    reruns = []
    problems = checked(Case("stand_in", ["-c", script], b"gefunden!\r\n"), setup, reruns)
    assert bool(problems) == problems_seen, problems
    assert len(reruns) == reruns_seen, reruns
