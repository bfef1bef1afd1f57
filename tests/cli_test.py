#!/usr/bin/env python3
"""Runs the zorp binary as a user would and checks, for every case of a
table, the exact bytes of standard output, the exit status and the files in
the working folder afterwards.

Exit status: 0 when every case of the table passed, 1 when one failed, 77
when the table does not apply here (the reason is printed)."""

import argparse
import functools
import os
import re
import resource
import signal
import subprocess
import sys
import tempfile
import threading
from contextlib import contextmanager
from dataclasses import dataclass, field

from tally import Tally

SKIPPED = 77

parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
parser.add_argument("--zorp", help="the binary under test")
parser.add_argument("--launcher", nargs="*", default=[], help="runs the binary, e.g. an emulator")
parser.add_argument("--platform", choices=["linux", "windows"], default="linux")
parser.add_argument("--no-memory-limit", action="store_true",
                    help="skip the cases that limit the address space (impossible under a sanitizer)")
parser.add_argument("--timeout", type=float, default=60, help="seconds one case may take")
parser.add_argument("--wineprefix", help="the wine prefix zorp.exe runs in; its wineserver opens the files")
parser.add_argument("--cpu-emulator", action="store_true",
                    help="the launcher emulates another processor (qemu-user), and its own memory is the process's")
choice = parser.add_mutually_exclusive_group(required=True)
choice.add_argument("--table", help="the table to run")
choice.add_argument("--list", action="store_true",
                    help="print the names of the tables, one a line, each with a tab and the reason if it is skipped")
options = parser.parse_args()

# Everything the two systems do differently, in one place. Windows text mode
# turns every written line end into CR LF, on the console and in the result
# file; reading, it folds CR LF into one line end and takes Ctrl-Z for the
# end of the file. Linux keeps every byte, and opens a folder as a file but
# cannot read it.
WINDOWS = options.platform == "windows"
EOL = b"\r\n" if WINDOWS else b"\n"
READ_FOLDS_CRLF = WINDOWS
CTRL_Z_ENDS_FILE = WINDOWS
FOLDER_OPENS = not WINDOWS


def out(*lines):
    return b"".join(line.encode() + EOL for line in lines)


def result(digit):
    return digit.encode() + EOL


USAGE = out("wrong usage lieber user, you have to type se folowing",
            "zorp <in_filename> <out_filename> <such_entitaet>")
USAGE_STATUS = 255  # -1 as the caller sees it, on both systems
TYPICAL = b"Einkauf\nTermin am Montag\nEnde\n"
FOLDER = object()  # marks a folder among the files of a case


@dataclass
class Sized:
    """A large input made on the spot and compared by size only."""
    size: int
    pattern: bytes = b""  # repeated to the size; empty means a sparse file of zero bytes


def make_files(folder, files):
    for name, content in files.items():
        path = os.path.join(folder, name)
        if content is FOLDER:
            os.makedirs(path, exist_ok=True)
        elif isinstance(content, Sized):
            with open(path, "wb") as f:
                if content.pattern:
                    f.write(content.pattern * (content.size // len(content.pattern)))
                else:
                    f.truncate(content.size)
        else:
            with open(path, "wb") as f:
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
            problems.append(f"{name} holds {held[:80]!r}, expected {content!r}")
    return problems


def zorp_command(args):
    return [*options.launcher, options.zorp, *args]


def set_limits(limits):
    for kind, value in limits.items():
        resource.setrlimit(kind, (value, value))


# How standard output is connected for a case. "pipe" is read by the runner;
# the others are consoles that cannot take a line.
PIPE, FULL_DISK, CLOSED, READER_GONE = "pipe", "full disk", "closed", "reader gone"


def run_zorp(args, folder, console=PIPE, limits=None, wrapper=(), env=None):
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
        set_limits(limits)
        if close_stdout:
            os.close(1)

    try:
        run = subprocess.run([*wrapper, *zorp_command(args)], cwd=folder, env=env,
                             stdin=subprocess.DEVNULL, stdout=stdout, stderr=subprocess.PIPE,
                             preexec_fn=prepare, timeout=options.timeout)
    finally:
        if close_in_parent is not None:
            os.close(close_in_parent)
    return run.returncode, run.stdout or b"", run.stderr


@dataclass
class Case:
    """One run of zorp in a folder of its own."""
    name: str
    args: list
    stdout: bytes
    status: int = 0
    before: dict = field(default_factory=dict)  # files in the working folder before the run
    after: dict = None  # every file there afterwards; None: the same as before
    console: str = PIPE
    limits: dict = field(default_factory=dict)  # resource limits of the run
    wrapper: list = field(default_factory=list)  # runs zorp, e.g. to inject faults

    def check(self):
        with tempfile.TemporaryDirectory(prefix="zorp-cli-") as folder:
            return self.check_in(folder)

    def check_in(self, folder):
        make_files(folder, self.before)
        status, stdout, stderr = run_zorp(self.args, folder, self.console, self.limits, self.wrapper)
        problems = []
        if stdout != self.stdout:
            problems.append(f"stdout {stdout!r}, expected {self.stdout!r}")
        if status != self.status:
            problems.append(f"exit status {status}, expected {self.status}")
        if stderr:
            problems.append(f"stderr {stderr!r}, expected nothing")
        return problems + file_problems(folder, self.before if self.after is None else self.after)


def within(seconds, work):
    """Runs work() in a thread; returns (True, its value) when it ended in
    time, (False, None) when it did not."""
    outcome = []
    thread = threading.Thread(target=lambda: outcome.append(work()), daemon=True)
    thread.start()
    thread.join(seconds)
    return (True, outcome[0]) if outcome else (False, None)


def strace(*arguments):
    """strace in front of zorp, following the processes that wine starts. A
    sanitizer's leak check cannot run under a tracer; the rest of it can."""
    sanitizer = "ASAN_OPTIONS=" + ":".join(filter(None, [os.environ.get("ASAN_OPTIONS"), "detect_leaks=0"]))
    return ["strace", "-f", "--quiet=path-resolution,attach", "-E", sanitizer, *arguments]


def wineserver_pid():
    """The wineserver of the prefix zorp.exe runs in: it works in a folder
    named after the device and inode of the prefix."""
    prefix = os.stat(options.wineprefix)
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
def opens_traced(trace):
    """Under wine the wineserver, not zorp.exe, opens the files, so its
    opens are traced into trace while the block runs. Yields a problem, or
    None."""
    if not WINDOWS:
        yield None
        return
    pid = wineserver_pid()
    if pid is None:
        yield f"no wineserver runs for {options.wineprefix}"
        return
    tracer = subprocess.Popen(["strace", "-ttt", "-y", "-o", trace, "-e", "trace=open,openat,creat", "-p", str(pid)],
                              stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    try:
        # strace says on standard error when it has attached.
        in_time, line = within(10, tracer.stderr.readline)
        yield None if in_time and b"attached" in line else f"strace did not attach to the wineserver: {line!r}"
    finally:
        tracer.send_signal(signal.SIGINT)
        tracer.communicate(timeout=10)


TRACED_CALL = re.compile(rb"^(?:\d+ +)?(\d+\.\d+) (\w+)\((.*)\) += ")


def traced_calls(trace):
    """(time, system call, its arguments as strace prints them), for each
    call in the trace that returned. A trace of more than one process starts
    each line with the process's id."""
    if not os.path.exists(trace):
        return []
    with open(trace, "rb") as f:
        matches = (TRACED_CALL.match(line) for line in f)
        return [(float(m[1]), m[2].decode(), m[3]) for m in matches if m]


def strace_string(data):
    """data as strace quotes it."""
    escapes = {b"\n"[0]: "\\n", b"\r"[0]: "\\r", b"\t"[0]: "\\t", b'"'[0]: '\\"', b"\\"[0]: "\\\\"}
    return ('"' + "".join(escapes.get(byte, chr(byte)) for byte in data) + '"').encode()


@dataclass
class OrderCase(Case):
    """A run under a system-call trace: its verdict line must reach the
    console, whole and flushed, before the result file is opened. Opening
    truncates the file, so a zorp that opened it first, or left the verdict
    in its buffer, could leave a reader of the console looking at an empty
    result file."""

    def check_in(self, folder):
        with tempfile.TemporaryDirectory(prefix="zorp-trace-") as traces:
            zorp_trace, server_trace = os.path.join(traces, "zorp"), os.path.join(traces, "wineserver")
            self.wrapper = strace("-ttt", "-y", "-o", zorp_trace, "-e", "trace=open,openat,creat,write")
            with opens_traced(server_trace) as problem:
                if problem:
                    return [problem]
                problems = super().check_in(folder)
            return problems + self.order_problems(folder, traced_calls(zorp_trace) + traced_calls(server_trace))

    def order_problems(self, folder, calls):
        # zorp opens the result file by the name it was given; the wineserver,
        # which may be opening files for other tests too, by a path through
        # this case's folder.
        name = strace_string(self.args[1].encode())[1:]
        through_folder = os.path.basename(folder).encode() + b"/" + name
        result_file = re.compile(b'"' + re.escape(name) + b"|/" + re.escape(through_folder))
        verdict_line = strace_string(self.stdout)
        opened = [time for time, call, arguments in calls
                  if call in ("open", "openat", "creat") and result_file.search(arguments)]
        written = [time for time, call, arguments in calls if call == "write" and verdict_line in arguments]
        if not opened:
            return ["the trace shows no open of the result file"]
        if not written:
            return [f"the trace shows no write of the whole verdict line {self.stdout!r}"]
        if min(written) > min(opened):
            return ["the result file was opened before the verdict line was written:"
                    " it was not flushed, or the result file came first"]
        return []


def least_address_space(folder, files, args, verdict, step):
    """The smallest address space, to a step, in which zorp gives verdict
    for args on files, found by halving. The environment is left empty, so
    that its size does not move the figure."""
    make_files(folder, files)

    def gives_verdict(limit):
        status, stdout, _ = run_zorp(args, folder, env={}, limits={resource.RLIMIT_AS: limit})
        return status == 0 and stdout == out(verdict)
    low, high = 0, 8 << 30
    while high - low > step:
        middle = (low + high) // 2
        if gives_verdict(middle):
            high = middle
        else:
            low = middle
    return high


@functools.cache
def least_address_space_of_a_run():
    """What a short run needs: the C runtime, and under wine wine itself,
    which reserves far more than zorp uses."""
    with tempfile.TemporaryDirectory(prefix="zorp-cli-") as folder:
        return least_address_space(folder, {"in.txt": TYPICAL}, ["in.txt", "out.txt", "Termin"], "gefunden!", 8 << 10)


@dataclass
class MemoryCase(Case):
    """A run with room bytes of address space beyond what a short run needs.
    Its input is made for that limit: each value of before that is a
    function is called with it. Wine gives back much of what it took to
    start, so only an input sized by the limit is sure not to fit."""
    room: int = 0

    def check(self):
        limit = least_address_space_of_a_run() + self.room
        self.limits = {resource.RLIMIT_AS: limit}
        self.before = {name: content(limit) if callable(content) else content for name, content in self.before.items()}
        return super().check()


def died_starting(status, stdout, stderr):
    """The C runtime's start-up needs memory as well; where it gets none,
    the process dies before zorp's own code runs, which no program can
    mend."""
    return not stdout and (status < 0 and not stderr or status == 127 and b"glibc" in stderr)


@dataclass
class LeastMemoryCase:
    """Gives zorp the smallest address space it can start in with three long
    arguments, found by trying: its own copies of them no longer fit, and the
    run must end with "Not enough memory" rather than be aborted. Three, as
    long as Linux passes them, because some C++ runtimes take more memory to
    start than they keep, and the copies must need more than that."""
    name: str
    argument_bytes: int = 131_000  # near the longest argument Linux passes
    step: int = 8 << 10

    def check(self):
        with tempfile.TemporaryDirectory(prefix="zorp-cli-") as folder:
            lowest = least_address_space_of_a_run()
            make_files(folder, {"keep.txt": b"keep"})
            args = [letter * self.argument_bytes for letter in "ior"]
            for limit in range(lowest, lowest + (2 << 20), self.step):
                status, stdout, stderr = run_zorp(args, folder, env={}, limits={resource.RLIMIT_AS: limit})
                if not died_starting(status, stdout, stderr):
                    break
            else:
                return [f"zorp never got past its start within {lowest}..{limit} bytes"]
            problems = []
            if (status, stdout, stderr) != (1, out("Not enough memory"), b""):
                problems.append(f"at {limit} bytes: exit status {status}, stdout {stdout!r}, stderr {stderr[:200]!r};"
                                f" expected 1, {out('Not enough memory')!r} and nothing")
            return problems + file_problems(folder, {"keep.txt": b"keep"})


@dataclass
class ResultFileMemoryCase:
    """Memory that runs out around the moment the result file is opened. In
    every address space from just below the least in which the run gives its
    verdict up to that least, the run either fails whole, with the result
    file as it was, or succeeds whole; it never leaves the file truncated."""
    name: str
    steps: int = 48
    step: int = 4 << 10
    # The line list's last growth comes early, and the lines read after it
    # fill the room it freed, so loading leaves next to nothing for the
    # result file.
    content: bytes = b"Termin\n" + (b"y" * 40 + b"\n") * 15955

    def check(self):
        args = ["in.txt", "out.txt", "Termin"]
        # The verdict; memory that ran out before it; no memory to open the result file.
        outcomes = {(0, out("gefunden!"), result("1")), (1, out("Not enough memory"), b"keep"),
                    (1, out("gefunden!", "Unable to write file"), b"keep")}
        with tempfile.TemporaryDirectory(prefix="zorp-cli-") as folder:
            least = least_address_space(folder, {"in.txt": self.content}, args, "gefunden!", self.step)
            problems = []
            for limit in range(least - self.steps * self.step, least + self.step, self.step):
                make_files(folder, {"in.txt": self.content, "out.txt": b"keep"})
                status, stdout, stderr = run_zorp(args, folder, env={}, limits={resource.RLIMIT_AS: limit})
                with open(os.path.join(folder, "out.txt"), "rb") as f:
                    outcome = (status, stdout, f.read())
                if outcome not in outcomes or stderr:
                    problems.append(f"at {limit} bytes: exit status {status}, stdout {stdout!r},"
                                    f" result file {outcome[2]!r}, stderr {stderr[:200]!r}")
            shown = 3
            return problems[:shown] + ([f"and at {len(problems) - shown} more limits"] if len(problems) > shown else [])


def usage_table():
    keep = {"in.txt": TYPICAL, "out.txt": b"keep"}
    return [Case(f"{len(args)}_arguments", args, USAGE, USAGE_STATUS, before=keep)
            for args in ([], ["in.txt"], ["in.txt", "out.txt"],
                         ["in.txt", "out.txt", "Termin", "x"],
                         ["in.txt", "out.txt", "Termin", "x", "y"])]


def verdict_table():
    def run(name, text, verdict, content=TYPICAL):
        return Case(name, ["in.txt", "out.txt", text], out(verdict),
                    before={"in.txt": content},
                    after={"in.txt": content, "out.txt": result("1" if verdict == "gefunden!" else "0")})
    return [
        run("typical_run", "Termin", "gefunden!"),
        run("no_line_contains_text", "Urlaub", "nicht gefunden"),
        run("case_matters", "termin", "nicht gefunden"),
        run("text_with_blanks", "am Montag", "gefunden!"),
        run("no_match_across_lines", "Einkauf\nTermin", "nicht gefunden"),
        run("empty_text_with_non_empty_line", "", "gefunden!"),
        run("empty_text_with_only_empty_lines", "", "nicht gefunden", b"\n\n"),
        run("empty_text_with_empty_file", "", "nicht gefunden", b""),
        run("match_in_last_line_without_line_end", "Ende", "gefunden!", b"Einkauf\nEnde"),
        run("crlf_lines_match", "Ende", "gefunden!", b"Einkauf\r\nEnde\r\n"),
        # A carriage return that is not part of a CR LF pair is a byte of the line on both systems.
        run("carriage_return_at_end_of_file_kept", "Termin\r", "gefunden!", b"Termin\r"),
        run("carriage_return_before_crlf_kept", "x\r", "gefunden!", b"x\r\r\n"),
        run("empty_text_with_only_crlf_line", "", "nicht gefunden" if READ_FOLDS_CRLF else "gefunden!", b"\r\n"),
        run("text_after_ctrl_z", "Termin", "nicht gefunden" if CTRL_Z_ENDS_FILE else "gefunden!",
            b"Einkauf\x1aTermin am Montag\n"),
        run("text_before_ctrl_z", "Einkauf", "gefunden!", b"Einkauf\x1aTermin am Montag\n"),
        run("utf8_bytes_around_text", "Termin", "gefunden!", "Grüße\nTermin ü\n".encode()),
    ]


def result_file_table():
    return [
        Case("same_path_for_both_files", ["data.txt", "data.txt", "Termin"], out("gefunden!"),
             before={"data.txt": TYPICAL}, after={"data.txt": result("1")}),
        Case("existing_result_file_truncated", ["in.txt", "out.txt", "Urlaub"], out("nicht gefunden"),
             before={"in.txt": TYPICAL, "out.txt": b"older and longer content\n"},
             after={"in.txt": TYPICAL, "out.txt": result("0")}),
        Case("result_file_in_subfolder", ["in.txt", "sub/out.txt", "Termin"], out("gefunden!"),
             before={"in.txt": TYPICAL, "sub": FOLDER},
             after={"in.txt": TYPICAL, "sub": FOLDER, "sub/out.txt": result("1")}),
    ]


def order_table():
    """The verdict line is on the console, flushed, before the result file is opened."""
    return [OrderCase(name, ["in.txt", "out.txt", text], out(verdict), before={"in.txt": TYPICAL},
                      after={"in.txt": TYPICAL, "out.txt": result(digit)})
            for name, text, verdict, digit in [("verdict_before_result_file_found", "Termin", "gefunden!", "1"),
                                               ("verdict_before_result_file_not_found", "Urlaub", "nicht gefunden", "0")]]


def input_failure_table():
    """An input that cannot be opened or read is told, and counts as one without matches."""
    return [
        Case("missing_input", ["missing.txt", "out.txt", "Termin"],
             out("Unable to open file", "nicht gefunden"), after={"out.txt": result("0")}),
        Case("input_is_a_folder", ["dir", "out.txt", "Termin"],
             out("Unable to read file" if FOLDER_OPENS else "Unable to open file", "nicht gefunden"),
             before={"dir": FOLDER}, after={"dir": FOLDER, "out.txt": result("0")}),
    ]


def write_failure_table():
    """A result file that cannot be written is told, after the verdict, with status 1."""
    unwritable = [
        ("result_folder_missing", "no/such/out.txt", {}),
        ("result_name_is_a_folder", "out", {"out": FOLDER}),
    ]
    return [Case(name, ["in.txt", target, "Termin"], out("gefunden!", "Unable to write file"), 1,
                 before={"in.txt": TYPICAL, **extra})
            for name, target, extra in unwritable]


def full_disk_table():
    """A result file that fills up is told instead of ending the process."""
    return [Case("result_on_full_disk", ["in.txt", "/dev/full", "Termin"], out("gefunden!", "Unable to write file"),
                 1, before={"in.txt": TYPICAL})]


def file_size_limit_table():
    """A limit on the size of files makes the write fail; it does not end the process."""
    # The limit lets the first byte through; the rest of the write fails.
    return [Case("result_over_file_size_limit", ["in.txt", "out.txt", "Termin"],
                 out("gefunden!", "Unable to write file"), 1, before={"in.txt": TYPICAL},
                 after={"in.txt": TYPICAL, "out.txt": b"1"}, limits={resource.RLIMIT_FSIZE: 1})]


def console_failure_table():
    """A console that takes no line fails the run with status 1; the result file is written all the same."""
    cases = [Case(f"verdict_to_{console.replace(' ', '_')}_console", ["in.txt", "out.txt", "Termin"], b"", 1,
                  before={"in.txt": TYPICAL}, after={"in.txt": TYPICAL, "out.txt": result("1")},
                  console=console)
             for console in (FULL_DISK, CLOSED, READER_GONE)]
    cases += [Case(f"usage_to_{console.replace(' ', '_')}_console", [], b"", USAGE_STATUS, console=console)
              for console in (CLOSED, READER_GONE)]
    return cases


def read_error_table():
    """A read that fails keeps what was read before it, the line in progress
    too. The fault is injected into every read of the input file from the
    nth on: after a short read the Windows C runtime reads once more to fill
    its buffer, and when that read fails it hands on what it has and tells
    the failure only at the next read."""
    def failing_read(n, close_fails=False):
        # A close that fails as well: a network file whose server has gone.
        close = ["-e", "inject=close:error=EIO"] if close_fails else []
        return strace("-o", os.devnull, "-P", "in.txt", "-e", "trace=read,close",
                      "-e", f"inject=read:error=EIO:when={n}+", *close)
    # The line is longer than a first read takes, whatever the buffer of the
    # C runtime or of zorp, so the error read falls inside it.
    long_line = b"Einkauf\nTermin " + b"x" * 300_000 + b"\nEnde\n"
    rows = [
        ("error_on_first_read", TYPICAL, 1, "Einkauf", "nicht gefunden"),
        ("error_after_last_line_without_line_end", b"only line no newline", 2, "line", "gefunden!"),
        ("front_of_line_crossing_buffer_kept", long_line, 2, "Termin", "gefunden!"),
        ("nothing_after_the_error_read", long_line, 2, "Ende", "nicht gefunden"),
        ("close_fails_after_read_error", long_line, 2, "Termin", "gefunden!", True),
    ]
    return [Case(name, ["in.txt", "out.txt", text], out("Unable to read file", verdict),
                 before={"in.txt": content},
                 after={"in.txt": content, "out.txt": result("1" if verdict == "gefunden!" else "0")},
                 wrapper=failing_read(n, *close_fails))
            for name, content, n, text, verdict, *close_fails in rows]


def memory_table():
    """Memory that runs out is told, and the result file is left as it was."""
    # Each file needs more than the whole address space: its one line, or a
    # string for each of its lines. The limit is what a short run needs and
    # 80 MiB, so a loader that let the stream swallow a failed growth would
    # still get through, with a verdict from part of the file.
    def case(name, big):
        return MemoryCase(name, ["in.txt", "out.txt", "Termin"], out("Not enough memory"), 1,
                          before={"in.txt": big, "out.txt": b"keep"}, room=80 << 20)
    return [case("one_line_larger_than_memory", lambda limit: Sized(limit + (16 << 20))),
            case("more_lines_than_memory_holds", lambda limit: Sized(limit // 8, b"a\n"))]


def result_file_memory_table():
    """Memory that runs out around the result file never leaves it truncated."""
    return [ResultFileMemoryCase("result_file_whole_or_untouched")]


def long_arguments_table():
    """Arguments whose copies do not fit are told like any memory that runs out."""
    return [LeastMemoryCase("argument_copies_do_not_fit")]


LINUX_ONLY = "needs Linux"


@dataclass
class Table:
    cases: object
    needs: str = None  # why the table runs on Linux only, if it does
    limits_memory: bool = False
    near_start: bool = False  # looks for the address space just above what starting the program takes

    def skip_reason(self):
        if self.needs and WINDOWS:
            return f"{LINUX_ONLY}: {self.needs}"
        if self.limits_memory and options.no_memory_limit:
            return "a limited address space cannot hold a sanitizer's shadow memory"
        if self.near_start and options.cpu_emulator:
            return "under qemu-user the emulator's own start takes that address space"
        return None


TABLES = {
    "usage": Table(usage_table),
    "verdict": Table(verdict_table),
    "result_file": Table(result_file_table),
    "order": Table(order_table),
    "input_failure": Table(input_failure_table),
    "write_failure": Table(write_failure_table),
    "full_disk": Table(full_disk_table),
    "file_size_limit": Table(file_size_limit_table, "under wine the limit's signal ends the program"),
    "console_failure": Table(console_failure_table),
    "read_error": Table(read_error_table),
    "memory": Table(memory_table, limits_memory=True),
    "result_file_memory": Table(result_file_memory_table, "wine takes more memory to start than the run needs",
                                limits_memory=True, near_start=True),
    "long_arguments": Table(long_arguments_table, "arguments longer than a Windows command line takes",
                            limits_memory=True, near_start=True),
}


def run_table(name):
    table = TABLES[name]
    reason = table.skip_reason()
    if reason:
        print(f"SKIP {name}: {reason}")
        return SKIPPED
    tally = Tally()
    for case in table.cases():
        try:
            problems = case.check()
        except subprocess.TimeoutExpired:
            problems = [f"did not end within {options.timeout:g} s"]
        tally.record(f"{name}/{case.name}", problems)
    return tally.close()


def main():
    if options.list:
        for name, table in TABLES.items():
            reason = table.skip_reason()
            print(f"{name}\t{reason}" if reason else name)
        return 0
    if options.table not in TABLES:
        parser.error(f"no table {options.table!r}; --list names them")
    if not options.zorp:
        parser.error("--zorp is needed to run a table")
    options.zorp = os.path.abspath(options.zorp)
    return run_table(options.table)


if __name__ == "__main__":
    sys.exit(main())
