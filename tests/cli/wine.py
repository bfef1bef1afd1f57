"""Under wine the wineserver, not zorp.exe, opens the files; a check of when
a file is opened or closed follows it too. One wineserver serves a whole
run, which makes the prefix and the locales first."""

import json
import os
import signal
import subprocess
from contextlib import contextmanager
from pathlib import Path

from .runner import within


WINE_SERVER = Path(__file__).resolve().parents[1] / "wine_server.sh"


def wineserver_pid(wineprefix):
    """The wineserver of the prefix zorp.exe runs in: it works in a folder
    named after the device and inode of the prefix."""
    try:
        prefix = os.stat(wineprefix)
    except FileNotFoundError:
        return None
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
def held(path):
    """The lock of path, held while the block runs, by one process at a time."""
    import fcntl  # only where wine runs, which is POSIX
    with open(path, "a") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        yield


@contextmanager
def one_wineserver_for_the_run(setup):
    """Under wine, a wineserver for the prefix while the block runs: the one
    that runs already, or one started for the run, with the prefix and the
    locales that wine_server.sh makes, and stopped once the last of the
    run's pytest workers that use it is done with it (each holds it, and a
    file beside the prefix counts them, under its lock). Elsewhere nothing."""
    if not setup.under_wine:
        yield
        return
    Path(setup.wineprefix).parent.mkdir(parents=True, exist_ok=True)
    users = Path(setup.wineprefix + ".users")
    arguments = [setup.wine, setup.wineserver, setup.wineprefix, setup.locales]

    def changed(change):
        with held(setup.wineprefix + ".lock"):
            state = json.loads(users.read_text()) if users.exists() else {}
            # A count that a run cut short left behind tells of no server.
            if state.get("server") is not None and wineserver_pid(setup.wineprefix) != state["server"]:
                state = {}
            state = change({"server": state.get("server"), "users": state.get("users", 0)})
            users.write_text(json.dumps(state))

    def join(state):
        if state["users"] == 0 and wineserver_pid(setup.wineprefix) is None:
            subprocess.run(["bash", str(WINE_SERVER), "start", *arguments], check=True, stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL)
            state["server"] = wineserver_pid(setup.wineprefix)
        return {**state, "users": state["users"] + 1}

    def leave(state):
        state = {**state, "users": max(state["users"] - 1, 0)}
        if state["users"] == 0 and state["server"] is not None:
            subprocess.run(["bash", str(WINE_SERVER), "stop", *arguments], stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            state["server"] = None
        return state

    changed(join)
    try:
        yield
    finally:
        changed(leave)


@contextmanager
def one_tracer_at_a_time(wineprefix):
    """Holds the wineserver of the prefix for one tracer, while the block
    runs: one process can trace it at a time, and the cases that trace it
    may run side by side in pytest's workers."""
    with held(os.path.join(wineprefix, "wineserver-trace.lock")):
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
