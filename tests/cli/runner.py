"""What every kind of case has, and the plainest kind: one run of zorp in a
folder of its own, and its check; the files of that folder; the run of a
program that ends whatever it started, and how to reproduce a case that
failed."""

import contextlib
import os
import resource
import shlex
import shutil
import signal
import subprocess
import tempfile
import threading
from dataclasses import dataclass, field

from .system import digit_of

FOLDER = object()  # marks a folder among the files of a case


@dataclass
class Sized:
    """A large input made on the spot and compared by size only."""
    size: int
    pattern: bytes = b""  # repeated to the size; empty means a sparse file of zero bytes
    head: bytes = b""  # what a sparse file begins with


def make_files(folder, files):
    for name, content in files.items():
        path = os.path.join(folder, name)
        if content is FOLDER:
            os.makedirs(path, exist_ok=True)
            continue
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            if isinstance(content, Sized):
                if content.pattern:
                    f.write(content.pattern * (content.size // len(content.pattern)))
                else:
                    f.write(content.head)
                    f.truncate(content.size)
            else:
                f.write(content)


def read_files(folder):
    found = {}
    for root, dirs, names in os.walk(folder):
        for name in dirs + names:
            path = os.path.join(root, name)
            relative = os.path.relpath(path, folder).replace(os.sep, "/")
            found[relative] = FOLDER if os.path.isdir(path) else path
    return found


def file_problems(folder, expected):
    """How the files in folder differ from the expected ones."""
    actual = read_files(folder)
    if sorted(actual) != sorted(expected):
        return [f"files {sorted(actual)}, expected {sorted(expected)}"]
    problems = []
    for name, content in expected.items():
        if content is FOLDER:
            continue
        if isinstance(content, Sized):
            if os.path.getsize(actual[name]) != content.size:
                problems.append(f"{name} has {os.path.getsize(actual[name])} bytes, expected {content.size}")
            continue
        with open(actual[name], "rb") as f:
            held = f.read()
        if held != content:
            problems.append(f"{name} holds {held[:80]!r}, expected {content[:80]!r}")
    return problems


# How standard output is connected for a case. PIPE is read by the runner;
# the others are consoles that cannot take a line.
PIPE, FULL_DISK, CLOSED, READER_GONE = "pipe", "full disk", "closed", "reader gone"


def run_zorp(setup, args, folder, console=PIPE, limits=None, wrapper=(), env=None, program=None):
    """Runs zorp to its end; returns its exit status and the bytes of its
    standard output (empty unless console is PIPE) and standard error."""
    limits = limits or {}
    stdout, close_in_parent, close_stdout = subprocess.PIPE, None, False
    if console == FULL_DISK:
        stdout = close_in_parent = os.open("/dev/full", os.O_WRONLY)
    elif console == READER_GONE:
        reading_end, stdout = os.pipe()
        os.close(reading_end)
        close_in_parent = stdout
    elif console == CLOSED:
        stdout, close_stdout = None, True

    def prepare():
        for kind, value in limits.items():
            resource.setrlimit(kind, (value, value))
        if close_stdout:
            os.close(1)

    try:
        status, out, err = run_to_end([*wrapper, *setup.command(args, program)], setup.timeout, cwd=folder, env=env,
                                      stdout=stdout, preexec_fn=prepare)
    finally:
        if close_in_parent is not None:
            os.close(close_in_parent)
    # In a limited address space wine may fail for want of memory, as the
    # case may mean it to: that is the case's to judge.
    if not limits:
        raise_if_wine_failed(setup, err)
    return status, out or b"", err


class WineFailed(Exception):
    """Wine itself failed to start a Windows program or to end its process,
    as it said on standard error: no fault of the program."""


def raise_if_wine_failed(setup, stderr):
    failure = setup.wine_failure(stderr)
    if failure:
        raise WineFailed(failure)


def case_folder():
    """A folder of the case's own, removed with what the case left in it once
    its check is done: pytest's own temporary folders outlive the run."""
    return tempfile.TemporaryDirectory(prefix="zorp-cli-")


def checked(case, setup, reruns):
    """The problems of case. A case in which wine failed, not zorp, is
    checked once more, from its start, and the failure is added to reruns:
    zorp is single-threaded and deterministic, so a fault of its own fails
    the second time too, and a rate of wine's failures that rises shows in
    reruns."""
    try:
        return case.check(setup)
    except WineFailed as failure:
        reruns.append(str(failure))
    try:
        return case.check(setup)
    except WineFailed as failure:
        return [f"wine failed twice in a row, the second time: {failure}"]


def run_to_end(argv, timeout, stdout=subprocess.PIPE, **options):
    """Runs argv with no standard input, in a process group of its own, and
    returns its exit status, standard output and standard error. When it
    takes longer than timeout seconds, or the caller is stopped while it
    runs, the whole group is killed: a tracer and what it traces, an
    emulator and its program, so that no process outlives its case. A
    server that left the group, as wine's does, may keep its output open;
    it is not waited for."""
    process = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=stdout, stderr=subprocess.PIPE,
                               start_new_session=True, **options)
    try:
        out, err = process.communicate(timeout=timeout)
        return process.returncode, out, err
    finally:
        if process.returncode is None:
            with contextlib.suppress(ProcessLookupError):
                os.killpg(process.pid, signal.SIGKILL)
            with contextlib.suppress(subprocess.TimeoutExpired):
                process.communicate(timeout=10)
            process.wait()


def peak_bytes(argv, folder, timeout=None):
    """The exit status and the peak resident memory of one run of argv in
    folder, its standard output discarded: the one measure of peak memory of
    the tests and of bench/'s scripts. Taken by GNU time, which wraps that
    process alone: what wait4 reports for a child of a Python script would
    include the script's own memory, which the child had until it ran argv."""
    report = os.path.join(folder, "peak.txt")
    status, _, _ = run_to_end(["/usr/bin/time", "-f", "%M", "-o", report, *argv], timeout, cwd=folder,
                              stdout=subprocess.DEVNULL)
    with open(report) as f:
        return status, int(f.read().split()[-1]) * 1024


def fresh_folder(folder):
    """folder made anew and empty: a case's reproduction, where it failed."""
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    return folder


# How prlimit names the limits of a case, and how a shell gives a run the
# console of a case.
PRLIMIT_NAMES = {resource.RLIMIT_AS: "as", resource.RLIMIT_FSIZE: "fsize", resource.RLIMIT_STACK: "stack"}
CONSOLE_REDIRECTIONS = {PIPE: "", FULL_DISK: " >/dev/full", CLOSED: " >&-", READER_GONE: " | :"}


@dataclass(frozen=True)
class Check:
    """What every kind of case has: a name; a check that runs it and returns
    its problems, strings that say what differed, none where it passed; and
    a reproduction, the lines that run it again where it failed. This one is
    the pytest command of the case, which the harness hands in; a case that
    is one run of zorp gives the run itself, to paste into a shell. A case
    never changes itself: a rerun checks it as it was."""
    name: str

    def check(self, setup):
        raise NotImplementedError(f"{type(self).__name__} has no check")

    def reproduction(self, setup, folder, pytest_line):
        """folder is the case's own, for what a reproduction needs to keep."""
        return [pytest_line]


@dataclass(frozen=True)
class Skipped:
    """A row that cannot run here, and why: pytest shows it skipped."""
    name: str
    reason: str


@dataclass(frozen=True)
class Case(Check):
    """One run of zorp in a folder of its own."""
    args: list
    stdout: bytes
    status: int = 0
    before: dict = field(default_factory=dict)  # files in the working folder before the run
    after: dict = None  # every file there afterwards; None: the same as before
    console: str = PIPE
    limits: dict = field(default_factory=dict)  # resource limits of the run
    wrapper: list = field(default_factory=list)  # runs zorp, e.g. to inject faults
    env: dict = None  # the environment of the run; None: the runner's own
    cwd: str = ""  # the working folder, relative to the case's folder
    program: str = None  # what runs instead of zorp, such as a launcher; None: zorp

    def check(self, setup):
        with case_folder() as folder:
            return self.check_in(setup, folder)

    def check_in(self, setup, folder):
        make_files(folder, self.before)
        status, stdout, stderr = run_zorp(setup, self.args, os.path.join(folder, self.cwd), self.console,
                                          self.limits, self.wrapper, self.env, self.program)
        problems = []
        if stdout != self.stdout:
            problems.append(f"stdout {stdout!r}, expected {self.stdout!r}")
        if status != self.status:
            problems.append(f"exit status {status}, expected {self.status}")
        if stderr:
            problems.append(f"stderr {stderr[:300]!r}, expected nothing")
        return problems + file_problems(folder, self.before if self.after is None else self.after)

    def reproduction(self, setup, folder, pytest_line):
        """The case's files in folder as they were before its run, and the
        command that runs it there as it ran, its environment, limits and
        console too: a line to print, and to paste into a shell."""
        fresh_folder(folder)
        make_files(folder, self.before)
        changed = {name: value for name, value in (self.env or {}).items() if os.environ.get(name) != value}
        limited = [f"--{PRLIMIT_NAMES[kind]}={value}" for kind, value in self.limits.items()]
        command = [*(["prlimit", *limited, "--"] if limited else []), *self.wrapper,
                   *setup.command(self.args, self.program)]
        return [f"to reproduce: cd {shlex.quote(os.path.join(folder, self.cwd))} && "
                + "".join(f"{name}={shlex.quote(value)} " for name, value in changed.items())
                + shlex.join(command) + CONSOLE_REDIRECTIONS[self.console]]


def verdict_case(setup, name, text, verdict, content, **fields):
    """A run on in.txt holding content that must give verdict for text, in
    the console and in out.txt, and leave in.txt as it was."""
    return Case(name, ["in.txt", "out.txt", text], setup.out(verdict), before={"in.txt": content},
                after={"in.txt": content, "out.txt": setup.result(digit_of(verdict))}, **fields)


def within(seconds, work):
    """Runs work() in a thread; returns (True, its value) when it ended in
    time, (False, None) when it did not."""
    outcome = []
    thread = threading.Thread(target=lambda: outcome.append(work()), daemon=True)
    thread.start()
    thread.join(seconds)
    return (True, outcome[0]) if outcome else (False, None)
