"""What every kind of case has, and the plainest kind: one run of zorp in a
folder of its own, and its check; the files of that folder; the run of a
program that ends whatever it started, and how to reproduce a case that
failed."""

import contextlib
import os
import shlex
import shutil
import signal
import subprocess
import sys
import threading
import unicodedata
from dataclasses import dataclass, field
from pathlib import Path

from .system import ON_WINDOWS, WINE_FAILURE_AT_ITS_END, digit_of

FOLDER = object()  # marks a folder among the files of a case


@dataclass
class Sized:
    """A large input made on the spot and compared by size only."""
    size: int
    pattern: bytes = b""  # repeated to the size; empty means a sparse file of zero bytes
    head: bytes = b""  # what a sparse file begins with
    tail: bytes = b""  # and what it ends with


def make_files(folder, files):
    for name, content in files.items():
        path = Path(folder, name)
        if content is FOLDER:
            path.mkdir(parents=True, exist_ok=True)
            continue
        path.parent.mkdir(parents=True, exist_ok=True)
        with path.open("wb") as f:
            if isinstance(content, Sized):
                if content.pattern:
                    f.write(content.pattern * (content.size // len(content.pattern)))
                else:
                    f.write(content.head)
                    f.truncate(content.size - len(content.tail))
                    f.seek(0, os.SEEK_END)
                    f.write(content.tail)
            else:
                f.write(content)


def read_files(folder):
    """Every file and folder below folder, by its path relative to it with
    forward slashes."""
    return {path.relative_to(folder).as_posix(): FOLDER if path.is_dir() else path
            for path in Path(folder).rglob("*")}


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
            if actual[name].stat().st_size != content.size:
                problems.append(f"{name} has {actual[name].stat().st_size} bytes, expected {content.size}")
            continue
        held = actual[name].read_bytes()
        if held != content:
            problems.append(f"{name} holds {held[:80]!r}, expected {content[:80]!r}")
    return problems


# How standard output is connected for a case. PIPE is read by the runner;
# the others are consoles that cannot take a line.
PIPE, FULL_DISK, CLOSED, READER_GONE = "pipe", "full disk", "closed", "reader gone"


@dataclass(frozen=True)
class Run:
    """What a run of a program left to see: its exit status, its standard
    output (None where the console was not a pipe) and standard error, and
    the words by which wine told that it failed after the program had had
    its say."""
    status: int
    stdout: bytes
    stderr: bytes
    wine_failure: str = None


class WineFailed(Exception):
    """Wine itself failed to start a Windows program or to end its process,
    as it said on standard error: no fault of the program. pytest runs the
    case once more (pytest-rerunfailures' --only-rerun names this class)."""


def run_zorp(setup, args, folder, console=PIPE, limits=None, wrapper=(), env=None, program=None):
    """Runs zorp to its end. Raises WineFailed where wine failed before the
    program could say anything; where wine failed after it had, the run
    tells, and the case holds what the program said to what it expects
    first. limits are prlimit's names and values, env replaces the
    runner's environment."""
    stdout, close_in_parent, close_stdout = subprocess.PIPE, None, False
    if console == FULL_DISK:
        stdout = close_in_parent = os.open("/dev/full", os.O_WRONLY)
    elif console == READER_GONE:
        reading_end, stdout = os.pipe()
        os.close(reading_end)
        close_in_parent = stdout
    elif console == CLOSED:
        stdout, close_stdout = None, True
    prepare = None
    if limits or close_stdout:
        import resource  # POSIX alone has it, and a row that limits a run needs POSIX
        kinds = {getattr(resource, f"RLIMIT_{name.upper()}"): value for name, value in (limits or {}).items()}

        def prepare():
            for kind, value in kinds.items():
                resource.setrlimit(kind, (value, value))
            if close_stdout:
                os.close(1)
    try:
        status, out, err = run_to_end([*wrapper, *setup.command(args, program)], setup.timeout, cwd=folder, env=env,
                                      stdout=stdout, preexec_fn=prepare)
    finally:
        if close_in_parent is not None:
            os.close(close_in_parent)
    failure = setup.wine_failure(err)
    if failure and not out and not failure.startswith(WINE_FAILURE_AT_ITS_END):
        raise WineFailed(failure)
    return Run(status, out, err, failure)


def held_to_case(wine_failure, problems, later_problems):
    """The problems of a case: problems, of what its runs said and left
    (their output, their files), and later_problems, of how they ended
    (their exit status, their standard error). Where wine failed after a
    program had its say, what the program said still counts: its problems
    stand, and only where there are none is the case run again."""
    if wine_failure is None:
        return problems + later_problems
    if problems:
        return [*problems, f"and then wine failed: {wine_failure}"]
    raise WineFailed(wine_failure)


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
            kill_all_started_by(process)
            with contextlib.suppress(subprocess.TimeoutExpired):
                process.communicate(timeout=10)
            process.wait()


def kill_all_started_by(process):
    """Kills process and every process it started."""
    if ON_WINDOWS:
        subprocess.run(["taskkill", "/F", "/T", "/PID", str(process.pid)], capture_output=True)
        return
    with contextlib.suppress(ProcessLookupError):
        os.killpg(process.pid, signal.SIGKILL)


def peak_bytes(argv, folder, timeout=None):
    """The exit status and the peak resident memory of one run of argv in
    folder, its standard output discarded: the one measure of peak memory of
    the tests and of bench/'s scripts. Taken by GNU time, which wraps that
    process alone: what wait4 reports for a child of a Python script would
    include the script's own memory, which the child had until it ran argv."""
    report = Path(folder, "peak.txt")
    status, _, _ = run_to_end(["/usr/bin/time", "-f", "%M", "-o", report, *argv], timeout, cwd=folder,
                              stdout=subprocess.DEVNULL)
    return status, int(report.read_text().split()[-1]) * 1024


def fresh_folder(folder):
    """folder made anew and empty: a case's reproduction, where it failed."""
    shutil.rmtree(folder, ignore_errors=True)
    Path(folder).mkdir(parents=True)
    return folder


# How a POSIX shell gives a run the console of a case. On Windows itself a
# case runs on a pipe alone, or on one whose reader is gone, as below.
CONSOLE_REDIRECTIONS = {PIPE: "", FULL_DISK: " >/dev/full", CLOSED: " >&-"}
# A pipe whose reader is gone before the run starts, made as run_zorp makes
# it. A pipe into a reader that exits at once races the run's first write,
# which on a loaded machine may come first and succeed; Command Prompt has
# no other way to make one. Python runs the tests, so it is there to run the
# line, the same in both shells.
READER_GONE_STARTER = ("import os, subprocess, sys; reader, writer = os.pipe(); os.close(reader); "
                       "sys.exit(subprocess.call(sys.argv[1:], stdout=writer))")


def invisible(text):
    """The characters of text that a reader of a line cannot see: controls,
    and spaces but the plain one."""
    return [c for c in text if unicodedata.category(c) in ("Cc", "Cf", "Zl", "Zp")
            or unicodedata.category(c) == "Zs" and c != " "]


SHELL_ESCAPES = {"\t": "\\t", "\n": "\\n", "\r": "\\r", "\\": "\\\\", "'": "\\'"}


def shell_word(word):
    """word for a POSIX shell: quoted as shlex quotes it, or where it holds
    a character that cannot be seen, as $'...', the character escaped."""
    word = str(word)
    if not invisible(word):
        return shlex.quote(word)
    hidden = set(invisible(word))
    return "$'" + "".join(SHELL_ESCAPES.get(c) or (f"\\u{ord(c):04x}" if c in hidden else c) for c in word) + "'"


def shell_words(words):
    return " ".join(shell_word(word) for word in words)


def hidden_characters_note(words):
    """For Command Prompt, which has no way to show them: the lines that
    name the characters a line holds that cannot be seen."""
    def named(c):
        return f"U+{ord(c):04X} ({unicodedata.name(c, 'a control character')})"
    return [f"  {word!r} holds {', '.join(named(c) for c in invisible(word))}, which the line holds as it is"
            for word in map(str, words) if invisible(word)]


def shell_line(folder, env, command, console=PIPE):
    """The line that runs command in folder with env added to the
    environment, on the console of a case: for a POSIX shell, and on
    Windows itself for Command Prompt."""
    if console == READER_GONE:
        command, console = [sys.executable, "-c", READER_GONE_STARTER, *command], PIPE
    if ON_WINDOWS:
        variables = "".join(f'set "{name}={value}" && ' for name, value in env.items())
        return f'cd /d "{folder}" && {variables}{subprocess.list2cmdline(command)}'
    variables = "".join(f"{name}={shell_word(value)} " for name, value in env.items())
    return f"cd {shell_word(folder)} && {variables}{shell_words(command)}" + CONSOLE_REDIRECTIONS[console]


@dataclass(frozen=True)
class Check:
    """What every kind of case has: a name; a check that runs it and returns
    its problems, strings that say what differed, none where it passed; and
    a reproduction, the lines that run it again where it failed. This one is
    the pytest command of the case, which the harness hands in; a case that
    is one run of zorp gives the run itself, to paste into a shell. A case
    never changes itself: a rerun checks it as it was. Its check is given a
    folder of its own, empty, for what its runs need. What a case needs of
    the system the tests run on (system.WINDOWS_LACKS) and the markers of
    pytest.ini it bears follow from what it does."""
    name: str

    def check(self, setup, folder):
        raise NotImplementedError(f"{type(self).__name__} has no check")

    def reproduction(self, setup, folder, pytest_line):
        """folder is the case's own, for what a reproduction needs to keep."""
        return [pytest_line]

    def needs(self):
        return set()

    def marks(self):
        return set()


def unless(reason, case):
    """The case, or where there is a reason why it cannot run here, the case
    as pytest's parameter, skipped for that reason."""
    import pytest  # the measuring scripts of bench/ take this module without it
    return pytest.param(case, id=case.name, marks=pytest.mark.skipif(True, reason=reason)) if reason else case


def case_and_marks(row):
    """A row of a table: its case, and the marks unless() gave it, where it
    made the row pytest's parameter (a named tuple)."""
    return (row.values[0], list(row.marks)) if isinstance(row, tuple) else (row, [])


@dataclass(frozen=True)
class Case(Check):
    """One run of zorp in a folder of its own."""
    args: list
    stdout: bytes  # None where the console is not a pipe, and cannot be read
    status: int = 0
    before: dict = field(default_factory=dict)  # files in the working folder before the run
    after: dict = None  # every file there afterwards; None: the same as before
    console: str = PIPE
    limits: dict = field(default_factory=dict)  # prlimit's names of resource limits, and their values
    wrapper: list = field(default_factory=list)  # runs zorp, e.g. to inject faults
    env: dict = field(default_factory=dict)  # what the run adds to the runner's environment
    code_page: int = None  # the ANSI code page of a run of zorp.exe; None: the system's own
    cwd: str = ""  # the working folder, relative to the case's folder
    program: str = None  # what runs instead of zorp, such as a launcher; None: zorp

    def __post_init__(self):
        if (self.stdout is None) != (self.console != PIPE):
            raise ValueError(f"{self.name}: standard output is read from a pipe alone, and then compared")

    def needs(self):
        needs = set()
        if self.limits:
            needs.add("limits")
        if self.wrapper[:1] == ["strace"]:
            needs.add("strace")
        if self.console == FULL_DISK or "/dev/full" in self.args:
            needs.add("dev_full")
        if self.console == CLOSED:
            needs.add("closed_console")
        return needs

    def marks(self):
        marks = {"strace"} & self.needs()
        if {"as", "stack"} & set(self.limits):
            marks.add("memory")
        return marks

    def run_env(self, setup):
        """What the run adds to the runner's environment."""
        return {**(setup.code_page_env(self.code_page) if self.code_page else {}), **self.env}

    def check(self, setup, folder):
        make_files(folder, self.before)
        added = self.run_env(setup)
        run = run_zorp(setup, self.args, Path(folder, self.cwd), self.console, self.limits, self.wrapper,
                       {**os.environ, **added} if added else None, self.program)
        problems = []
        if self.stdout is not None and run.stdout != self.stdout:
            problems.append(f"stdout {run.stdout!r}, expected {self.stdout!r}")
        problems += file_problems(folder, self.before if self.after is None else self.after)
        ending = []
        if run.status != self.status:
            ending.append(f"exit status {run.status}, expected {self.status}")
        if run.stderr:
            ending.append(f"stderr {run.stderr[:300]!r}, expected nothing")
        return held_to_case(run.wine_failure, problems, ending)

    def reproduction(self, setup, folder, pytest_line):
        """The case's files in folder as they were before its run, and the
        command that runs it there as it ran, its environment, limits and
        console too: a line to print, and to paste into a shell."""
        fresh_folder(folder)
        make_files(folder, self.before)
        changed = {name: value for name, value in self.run_env(setup).items() if os.environ.get(name) != value}
        limited = [f"--{name}={value}" for name, value in self.limits.items()]
        command = [*(["prlimit", *limited, "--"] if limited else []), *self.wrapper,
                   *setup.command(self.args, self.program)]
        line = "to reproduce: " + shell_line(Path(folder, self.cwd), changed, command, self.console)
        return [line, *(hidden_characters_note(command) if ON_WINDOWS else [])]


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
