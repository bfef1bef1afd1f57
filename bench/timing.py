"""One timed run of a command, as the measuring scripts of bench/ make it."""

import os
import sys
import time


def timed_run(argv, statuses=(0,)):
    """Wall seconds and resource use (os.wait4's) of one run of argv, its
    standard output discarded; a status not among statuses stops the
    script."""
    devnull = os.open(os.devnull, os.O_WRONLY)
    try:
        start = time.perf_counter()
        pid = os.posix_spawnp(argv[0], argv, os.environ, file_actions=[(os.POSIX_SPAWN_DUP2, devnull, 1)])
        _, status, usage = os.wait4(pid, 0)
        wall = time.perf_counter() - start
    finally:
        os.close(devnull)
    if os.waitstatus_to_exitcode(status) not in statuses:
        sys.exit(f"{argv} failed with status {status}")
    return wall, usage
