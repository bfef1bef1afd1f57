"""Cases checked in a system-call trace (strace), and the read failures that
strace injects: the order of the console, the input and the result file,
and what a run makes of a read that fails."""

import os
import re
import struct
import threading
from dataclasses import dataclass, field, replace
from pathlib import Path

from . import system
from .runner import (Case, Check, file_problems, fresh_folder, held_to_case, make_files, run_zorp, shell_word,
                     shell_words)
from .wine import server_calls_traced


@dataclass(frozen=True)
class TracedCheck(Check):
    """A kind of case that runs zorp under strace."""

    def needs(self):
        return {"strace"}

    def marks(self):
        return {"strace"}


def strace(*arguments):
    """strace in front of zorp, following the processes that wine starts. A
    sanitizer's leak check cannot run under a tracer; the rest of it can."""
    sanitizer = "ASAN_OPTIONS=" + ":".join(filter(None, [os.environ.get("ASAN_OPTIONS"), "detect_leaks=0"]))
    return ["strace", "-f", "--quiet=path-resolution,attach", "-E", sanitizer, *arguments]


@dataclass
class Call:
    time: float
    name: str
    arguments: bytes  # as strace prints them
    returned: int  # None when strace shows none
    injected: bool


CALL = re.compile(rb"^(?:\d+ +)?(?:(\d+\.\d+) )?(\w+)\((.*)\) += (-?\d+|\?)(.*)$")
UNFINISHED = re.compile(rb"^(\d+ +)?(?:\d+\.\d+ )?(.*) <unfinished \.\.\.>$")
RESUMED = re.compile(rb"^(\d+ +)?(?:(\d+\.\d+) )?<\.\.\. (\w+) resumed>(.*)$")


def traced_calls(trace):
    """The calls of a trace that returned, in order. A trace of more than
    one process starts each line with the process's id; a call that another
    thread interrupted comes in two lines, which are joined here."""
    if not os.path.exists(trace):
        return []
    calls, unfinished = [], {}
    with open(trace, "rb") as f:
        for line in f.read().splitlines():
            if m := UNFINISHED.match(line):
                unfinished[m[1]] = m[2]
                continue
            if m := RESUMED.match(line):
                line = (m[2] + b" " if m[2] else b"") + unfinished.pop(m[1], m[3] + b"(") + m[4]
            if m := CALL.match(line):
                returned = None if m[4] == b"?" else int(m[4])
                calls.append(Call(float(m[1] or 0), m[2].decode(), m[3], returned, b"(INJECTED)" in m[5]))
    return calls


def strace_string(data):
    """data as strace quotes it."""
    escapes = {b"\n"[0]: "\\n", b"\r"[0]: "\\r", b"\t"[0]: "\\t", b'"'[0]: '\\"', b"\\"[0]: "\\\\"}
    return ('"' + "".join(escapes.get(byte, chr(byte)) for byte in data) + '"').encode()


# The calls that show the order of the console, the input and the result file.
ORDER_CALLS = "open,openat,creat,write,close"


def order_trace(path):
    """strace in front of zorp, writing the calls of the order, timed and
    with the paths of descriptors, into path."""
    return strace("-ttt", "-y", "-o", path, "-e", f"trace={ORDER_CALLS}")


@dataclass(frozen=True)
class OrderCase(Case):
    """A run under a system-call trace. Its verdict line must reach the
    console, whole and flushed, before the result file is opened: opening
    truncates the file, so a zorp that opened it first, or left the verdict
    in its buffer, could leave a reader of the console looking at an empty
    result file. And the input must be closed before: the two names may be
    one file."""

    def needs(self):
        return super().needs() | {"strace"}

    def marks(self):
        return {"strace"}

    def check(self, setup, folder):
        # The traces beside the folder of the run, whose files are the case's.
        run, traces = Path(folder, "run"), Path(folder, "traces")
        run.mkdir()
        traces.mkdir()
        zorp_trace, server_trace = str(traces / "zorp"), str(traces / "wineserver")
        with server_calls_traced(setup, server_trace, ORDER_CALLS) as problem:
            if problem:
                return [problem]
            problems = Case.check(replace(self, wrapper=order_trace(zorp_trace)), setup, run)
        return problems + self.order_problems(str(run), traced_calls(zorp_trace) + traced_calls(server_trace))

    def reproduction(self, setup, folder, pytest_line):
        """As a case's, with the trace of zorp's calls kept in the folder
        of the reproduction, where it can be read after the run."""
        trace = os.path.join(folder, "zorp.trace")
        return [*Case.reproduction(replace(self, wrapper=order_trace(trace)), setup, folder, pytest_line),
                f"  and read the calls in {trace}"]

    def order_problems(self, folder, calls):
        # zorp opens a file by the name it was given; the wineserver, which
        # may be opening files for other tests too, by a path through this
        # case's folder. -y shows the path of a descriptor that is closed.
        def path_pattern(name):
            quoted = strace_string(name.encode())[1:-1]
            through_folder = os.path.basename(folder).encode() + b"/" + quoted
            return re.compile(b'"' + re.escape(quoted) + b'"|/' + re.escape(through_folder) + b"[\">]")
        result_file, input_file = path_pattern(self.args[1]), path_pattern(self.args[0])
        opened = [c.time for c in calls if c.name in ("open", "openat", "creat") and result_file.search(c.arguments)]
        written = [c.time for c in calls if c.name == "write" and strace_string(self.stdout) in c.arguments]
        closed = [c.time for c in calls if c.name == "close" and input_file.search(c.arguments)]
        if not opened:
            return ["the trace shows no open of the result file"]
        problems = []
        if not written:
            problems.append(f"the trace shows no write of the whole verdict line {self.stdout!r}")
        elif min(written) > min(opened):
            problems.append("the result file was opened before the verdict line was written:"
                            " it was not flushed, or the result file came first")
        if not closed:
            problems.append("the trace shows no close of the input file")
        elif max(closed) > min(opened):
            problems.append("the result file was opened before the input file was closed")
        return problems


def failing_reads(n, lasting, trace=os.devnull, close_fails=False):
    """strace in front of zorp, failing the nth read of in.txt, or every
    read from the nth on; the reads of in.txt are traced into trace."""
    # A close that fails as well: a network file whose server has gone.
    close = ["-e", "inject=close:error=EIO"] if close_fails else []
    return strace("-o", trace, "-P", "in.txt", "-e", "trace=read,close",
                  "-e", f"inject=read:error=EIO:when={n}{'+' if lasting else ''}", *close)


def requested(call):
    """How many bytes a read asked for: its last argument."""
    return int(call.arguments.rsplit(b",", 1)[1])


def expected_prefixes(setup, reads):
    """What a run may have read of the input, from the reads that the trace
    shows: a list of (the bytes read, whether the failure was seen), and a
    problem or None. Reading ends at the first failed read: nothing after it
    is read, and the bytes that came in before it count, the line in
    progress too. Under wine the C runtime does two things of its own: a
    read that fails right after a short one is tried again, which hides the
    failure when that read succeeds; and a read that fails costs the bytes
    of the same fread that came in before it, which leaves a shorter
    prefix, still a true one."""
    failed = next((i for i, call in enumerate(reads) if call.returned < 0), None)
    delivered = sum(call.returned for call in reads if call.returned > 0)
    if failed is None:
        return [(delivered, False)], None
    before = sum(call.returned for call in reads[:failed] if call.returned > 0)
    after = reads[failed + 1:]
    if not setup.windows:
        return [(before, True)], (f"{len(after)} reads after the failed one" if after else None)
    if after and all(call.returned >= 0 for call in after):
        return [(delivered, False)], None
    block = max(requested(call) for call in reads)
    start = max(i for i in range(failed + 1) if requested(reads[i]) == block)
    return [(before, True), (sum(call.returned for call in reads[:start] if call.returned > 0), True)], None


@dataclass(frozen=True)
class ReadErrorCase(TracedCheck):
    """A run with the nth read of in.txt failing, once or from then on; its
    verdict and result file must be those of the bytes the trace shows read
    before the failure, with "Unable to read file" once. With pieces, in.txt
    is a FIFO fed a piece at a time, each once the one before has been read."""
    text: str
    n: int
    lasting: bool = False
    content: bytes = b""
    pieces: list = field(default_factory=list)
    close_fails: bool = False

    def needs(self):
        return super().needs() | ({"fifo"} if self.pieces else set())

    def check(self, setup, folder):
        trace = os.path.join(folder, "reads.trace")
        args = ["in.txt", "out.txt", self.text]
        wrapper = failing_reads(self.n, self.lasting, trace, self.close_fails)
        if self.pieces:
            content = b"".join(self.pieces)
            run = fed_through_fifo(folder, self.pieces, lambda: run_zorp(setup, args, folder, wrapper=wrapper))
        else:
            content = self.content
            make_files(folder, {"in.txt": content})
            run = run_zorp(setup, args, folder, wrapper=wrapper)
        reads = [call for call in traced_calls(trace) if call.name == "read" and call.returned is not None]
        prefixes, problem = expected_prefixes(setup, reads)
        outcomes = []
        for length, seen in prefixes:
            verdict = system.verdict_of(setup.entries(content[:length]), self.text.encode())
            messages = ["Unable to read file"] if seen else []
            outcomes.append((setup.out(*messages, verdict), setup.result(system.digit_of(verdict))))
        result_path = os.path.join(folder, "out.txt")
        result = open(result_path, "rb").read() if os.path.exists(result_path) else None
        problems = [problem] if problem else []
        if not any(call.injected for call in reads):
            problems.append(f"the run made no read {self.n} to fail: {len(reads)} reads")
        if (run.stdout, result) not in outcomes:
            shown = " or ".join(f"{out!r} and {res!r}" for out, res in outcomes)
            problems.append(f"stdout {run.stdout!r} and result file {result!r}, expected {shown}"
                            f" (reads {[call.returned for call in reads]})")
        ending = []
        if run.status != 0:
            ending.append(f"exit status {run.status}, expected 0")
        if run.stderr:
            ending.append(f"stderr {run.stderr[:300]!r}, expected nothing")
        return held_to_case(run.wine_failure, problems, ending)

    def reproduction(self, setup, folder, pytest_line):
        fresh_folder(folder)
        command = shell_words([*failing_reads(self.n, self.lasting, close_fails=self.close_fails),
                               *setup.command(["in.txt", "out.txt", self.text])])
        if self.pieces:
            return [f"to reproduce: cd {shell_word(folder)} && mkfifo in.txt && {command}",
                    f"  while in.txt is fed {self.pieces!r}, each once the one before has been read"]
        make_files(folder, {"in.txt": self.content})
        return [f"to reproduce: cd {shell_word(folder)} && {command}"]


# The calls that read a file elsewhere than where its reading stands.
POSITIONED_CALLS = ("lseek", "_llseek", "pread64", "preadv", "preadv2")


def on_descriptor(call, descriptor):
    return call.arguments.split(b",")[0].strip() == descriptor


def open_to_close(calls, name):
    """Where in calls the last open of name that succeeded stands, and the
    close of the descriptor it gave (len(calls) where none follows); None
    where name was never opened. The last: a sanitizer's runtime reads
    /proc/self/environ too, before zorp starts."""
    quoted = strace_string(name.encode())
    opened = next((i for i in reversed(range(len(calls))) if calls[i].name in ("open", "openat", "creat")
                   and quoted in calls[i].arguments and calls[i].returned is not None and calls[i].returned >= 0),
                  None)
    if opened is None:
        return None
    descriptor = str(calls[opened].returned).encode()
    closed = next((i for i in range(opened + 1, len(calls))
                   if calls[i].name == "close" and on_descriptor(calls[i], descriptor)), len(calls))
    return opened, closed


def calls_on_input(calls, name):
    """The calls made on the descriptor that the open of name gave, from
    that open to its close."""
    span = open_to_close(calls, name)
    if span is None:
        return None
    opened, closed = span
    descriptor = str(calls[opened].returned).encode()
    return [call for call in calls[opened + 1:closed] if on_descriptor(call, descriptor)]


@dataclass(frozen=True)
class ReadOnceCase(TracedCheck):
    """The input is read once, front to back, by reads alone: never sought
    in, asked its size or read at a position, so that each of its bytes is
    read once and in order, and the verdict is that of its text. So a FIFO,
    and a file of /proc, which tells no size and may give other bytes after
    a seek, are read as they are. The input is in.txt holding content, or a
    FIFO fed pieces, each once the one before has been read; or source, a
    file of /proc, with env added to the environment of the run."""
    text: str
    verdict: str
    content: bytes = b""
    pieces: tuple = ()
    source: str = "in.txt"
    env: dict = field(default_factory=dict)

    def needs(self):
        return super().needs() | ({"fifo"} if self.pieces else set())

    def check(self, setup, folder):
        args = [self.source, "out.txt", self.text]
        trace = os.path.join(folder, "calls.trace")
        wrapper = strace("-o", trace, "-e", "trace=open,openat,read,close,?" + ",?".join(POSITIONED_CALLS))
        env = {**os.environ, **self.env} if self.env else None
        if self.pieces:
            run = fed_through_fifo(folder, self.pieces, lambda: run_zorp(setup, args, folder, wrapper=wrapper,
                                                                        env=env))
        else:
            make_files(folder, {"in.txt": self.content})
            run = run_zorp(setup, args, folder, wrapper=wrapper, env=env)
        on_input = calls_on_input(traced_calls(trace), self.source)
        result = Path(folder, "out.txt").read_bytes() if Path(folder, "out.txt").exists() else None
        problems = []
        if (run.status, run.stdout, result) != (0, setup.out(self.verdict), setup.result(system.digit_of(self.verdict))):
            problems.append(f"exit status {run.status}, stdout {run.stdout!r}, result file {result!r};"
                            f" expected 0, {setup.out(self.verdict)!r} and the digit of the verdict")
        if on_input is None:
            problems.append(f"the trace shows no open of {self.source}")
        elif positioned := [f"{call.name}({call.arguments.decode(errors='replace')})"
                            for call in on_input if call.name in POSITIONED_CALLS]:
            problems.append(f"the input was read elsewhere than where its reading stood: {positioned}")
        return problems


def reads_of(setup, size):
    """How many reads of in.txt a run makes on a file of size bytes, not a
    whole number of blocks: one for each whole block, the short one at its
    end and one more, which the C library makes to be sure of the end, and
    under wine one more again. Reckoned, so that the rows of a table are
    known without a run; ReadCountCase holds it to a trace."""
    return size // setup.read_block_bytes + (3 if setup.windows else 2)


def traced_reads(setup, content, folder):
    """How many reads of in.txt a run in folder makes on a file of these
    bytes, as a trace without faults shows them."""
    make_files(folder, {"in.txt": content})
    trace = os.path.join(folder, "reads.trace")
    run_zorp(setup, ["in.txt", "out.txt", "x"], folder, wrapper=strace("-o", trace, "-P", "in.txt", "-e", "trace=read"))
    return sum(call.name == "read" for call in traced_calls(trace))


@dataclass(frozen=True)
class ReadCountCase(TracedCheck):
    """The reads that a table reckons a run makes, one row for each, are the
    reads that a trace shows: none is left without its rows."""
    content: bytes

    def check(self, setup, folder):
        reckoned, traced = reads_of(setup, len(self.content)), traced_reads(setup, self.content, folder)
        return [] if traced == reckoned else [f"the trace shows {traced} reads, the table reckons {reckoned}"]


def fed_through_fifo(folder, pieces, run):
    """Makes in.txt a FIFO and runs run() while it is fed the pieces, each
    once the one before it has been read, then closed; returns what run()
    returns. Opened for reading and writing here, the FIFO has a writer
    before zorp opens it, so that its open does not wait."""
    import fcntl  # POSIX alone has FIFOs, and these two
    import termios

    def bytes_waiting():
        return struct.unpack("i", fcntl.ioctl(fd, termios.FIONREAD, b"\0" * 4))[0]
    path = os.path.join(folder, "in.txt")
    os.mkfifo(path)
    fd = os.open(path, os.O_RDWR)
    done = threading.Event()

    def feed():
        for piece in pieces:
            os.write(fd, piece)
            while bytes_waiting() and not done.wait(0.001):
                pass
            if done.is_set():
                break
        os.close(fd)

    feeder = threading.Thread(target=feed, daemon=True)
    feeder.start()
    try:
        return run()
    finally:
        done.set()
        feeder.join(10)
