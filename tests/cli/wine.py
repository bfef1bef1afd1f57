"""Under wine the wineserver, not zorp.exe, opens the files; a check of when
a file is opened or closed follows it too."""

import os
import signal
import subprocess
from contextlib import contextmanager

from .runner import within


def wineserver_pid(wineprefix):
    """The wineserver of the prefix zorp.exe runs in: it works in a folder
    named after the device and inode of the prefix."""
    prefix = os.stat(wineprefix)
    folder = f"server-{prefix.st_dev:x}-{prefix.st_ino:x}"
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            if (os.path.basename(os.readlink(f"/proc/{pid}/cwd")) == folder
                    and os.path.basename(os.readlink(f"/proc/{pid}/exe")).startswith("wineserver")):
                return int(pid)
        except OSError:
            continue
    return None


@contextmanager
def one_tracer_at_a_time(wineprefix):
    """Holds the wineserver of the prefix for one tracer, while the block
    runs: one process can trace it at a time, and the cases that trace it
    may run side by side in pytest's workers."""
    import fcntl  # only where wine runs, which is POSIX
    with open(os.path.join(wineprefix, "wineserver-trace.lock"), "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        yield


@contextmanager
def server_calls_traced(setup, trace, calls):
    """Traces the wineserver's system calls named in calls into trace while
    the block runs; where zorp is not run under wine it does nothing. Yields
    a problem, or None."""
    if not setup.under_wine:
        yield None
        return
    with one_tracer_at_a_time(setup.wineprefix), server_traced(setup, trace, calls) as problem:
        yield problem


@contextmanager
def server_traced(setup, trace, calls):
    pid = wineserver_pid(setup.wineprefix)
    if pid is None:
        yield f"no wineserver runs for {setup.wineprefix}"
        return
    tracer = subprocess.Popen(["strace", "-ttt", "-y", "-o", trace, "-e", f"trace={calls}", "-p", str(pid)],
                              stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    try:
        # strace says on standard error when it has attached.
        in_time, line = within(10, tracer.stderr.readline)
        yield None if in_time and b"attached" in line else f"strace did not attach to the wineserver: {line!r}"
    finally:
        tracer.send_signal(signal.SIGINT)
        tracer.communicate(timeout=10)
