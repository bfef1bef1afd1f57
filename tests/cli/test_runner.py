"""What the tables rely on in their harness and pytest does not promise: a
run that takes too long is ended with everything it started, and a file's
text is decoded by zorp's rule."""

import os
import subprocess
import time

import pytest

from .runner import run_to_end
from .system import text_of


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
