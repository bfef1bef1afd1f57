"""Cases that limit the address space of zorp: memory that runs out while
the file is read, while the arguments are copied, and around the moment the
result file is opened."""

import functools
import os
import tempfile
from dataclasses import dataclass, fields
from pathlib import Path

from .runner import Case, Check, WineFailed, file_problems, make_files, peak_bytes, run_zorp
from .traces import TracedCheck, open_to_close, strace, traced_calls

TYPICAL = b"Einkauf\nTermin am Montag\nEnde\n"


def least_address_space(setup, folder, files, args, verdict, step):
    """The smallest address space, to a step, in which zorp gives verdict
    for args on files, found by halving. The environment is kept small, so
    that its size does not move the figure."""
    make_files(folder, files)

    def gives_verdict(limit):
        # Below what wine needs to start, wine fails, and the search is for
        # that; a failure of wine's own above it would mislead the search,
        # so a start that fails is tried once more. Where wine failed as the
        # process ended, the verdict on the console tells.
        for _ in range(2):
            try:
                run = run_zorp(setup, args, folder, env=setup.small_env(), limits={"as": limit})
            except WineFailed:
                continue
            return run.stdout == setup.out(verdict) and (run.status == 0 or run.wine_failure is not None)
        return False
    low, high = 0, 8 << 30
    while high - low > step:
        middle = (low + high) // 2
        if gives_verdict(middle):
            high = middle
        else:
            low = middle
    return high


@functools.cache
def least_address_space_of_a_run(setup):
    """What a run that holds no line needs, that of an empty file: the C
    runtime, and under wine wine itself, which reserves far more than zorp
    uses."""
    with tempfile.TemporaryDirectory(prefix="zorp-cli-") as folder:
        return least_address_space(setup, folder, {"in.txt": b""}, ["in.txt", "out.txt", "Termin"],
                                   "nicht gefunden", 8 << 10)


@dataclass(frozen=True)
class MemoryCase(Case):
    """A run with room bytes of address space beyond what a short run needs.
    Its input is made for that limit: each value of before that is a
    function is called with it. Wine gives back much of what it took to
    start, so only an input sized by the limit is sure not to fit."""
    room: int = 0

    def needs(self):
        return {"limits"}

    def marks(self):
        return {"memory"}

    def run_here(self, setup):
        """The plain case of this run, its limit and input those of this setup."""
        limit = least_address_space_of_a_run(setup) + self.room
        plain = {field.name: getattr(self, field.name) for field in fields(Case)}
        return Case(**{**plain, "limits": {"as": limit},
                       "before": {name: content(limit) if callable(content) else content
                                  for name, content in self.before.items()}})

    def check(self, setup, folder):
        return self.run_here(setup).check(setup, folder)

    def reproduction(self, setup, folder, pytest_line):
        return self.run_here(setup).reproduction(setup, folder, pytest_line)


def died_starting(run):
    """The C runtime's start-up needs memory as well; where it gets none,
    the process dies before zorp's own code runs, which no program can
    mend."""
    return not run.stdout and (run.status < 0 and not run.stderr or run.status == 127 and b"glibc" in run.stderr)


def swept(setup, folder, files, args, limits, whole):
    """The runs of zorp on files, made anew each time, in each of the
    address spaces of limits that do not end whole(run, the result file's
    bytes); told up to a few."""
    problems = []
    for limit in limits:
        make_files(folder, files)
        run = run_zorp(setup, args, folder, env=setup.small_env(), limits={"as": limit})
        result = Path(folder, "out.txt").read_bytes()
        if not whole(run, result):
            problems.append(f"at {limit} bytes: exit status {run.status}, stdout {run.stdout!r},"
                            f" result file {result!r}, stderr {run.stderr[:200]!r}")
    shown = 3
    return problems[:shown] + ([f"and at {len(problems) - shown} more limits"] if len(problems) > shown else [])


@dataclass(frozen=True)
class LimitedCheck(Check):
    """A kind of case that limits the address space of its runs."""

    def needs(self):
        return {"limits"}

    def marks(self):
        return {"memory"}


@dataclass(frozen=True)
class LeastMemoryCase(LimitedCheck):
    """Gives zorp the smallest address space it can start in with three long
    arguments, found by trying: its own copies of them no longer fit, and the
    run must end with "Not enough memory" rather than be aborted. Three, as
    long as Linux passes them, because some C++ runtimes take more memory to
    start than they keep, and the copies must need more than that."""
    argument_bytes: int = 131_000  # near the longest argument Linux passes
    step: int = 8 << 10

    def check(self, setup, folder):
        lowest = least_address_space_of_a_run(setup)
        make_files(folder, {"keep.txt": b"keep"})
        args = [letter * self.argument_bytes for letter in "ior"]
        for limit in range(lowest, lowest + (2 << 20), self.step):
            run = run_zorp(setup, args, folder, env=setup.small_env(), limits={"as": limit})
            if not died_starting(run):
                break
        else:
            return [f"zorp never got past its start within {lowest}..{limit} bytes"]
        problems = []
        expected = setup.out("Not enough memory")
        if (run.status, run.stdout, run.stderr) != (1, expected, b""):
            problems.append(f"at {limit} bytes: exit status {run.status}, stdout {run.stdout!r},"
                            f" stderr {run.stderr[:200]!r}; expected 1, {expected!r} and nothing")
        return problems + file_problems(folder, {"keep.txt": b"keep"})


@dataclass(frozen=True)
class ResultFileMemoryCase(LimitedCheck):
    """Memory that runs out around the moment the result file is opened. In
    every address space from just below the least in which the run gives its
    verdict up to that least, the run either fails whole, with the result
    file as it was, or succeeds whole; it never leaves the file truncated."""
    steps: int = 48
    step: int = 4 << 10
    # The line list's last growth comes early, and the lines read after it
    # fill the room it freed, so loading leaves next to nothing for the
    # result file.
    content: bytes = b"Termin\n" + (b"y" * 40 + b"\n") * 15955

    def check(self, setup, folder):
        args = ["in.txt", "out.txt", "Termin"]
        # The verdict; memory that ran out before it; no memory to open the result file.
        outcomes = {(0, setup.out("gefunden!"), setup.result("1")), (1, setup.out("Not enough memory"), b"keep"),
                    (1, setup.out("gefunden!", "Unable to write file"), b"keep")}
        least = least_address_space(setup, folder, {"in.txt": self.content}, args, "gefunden!", self.step)
        return swept(setup, folder, {"in.txt": self.content, "out.txt": b"keep"}, args,
                     range(least - self.steps * self.step, least + self.step, self.step),
                     lambda run, result: (run.status, run.stdout, result) in outcomes and not run.stderr)


@dataclass(frozen=True)
class OpenMemoryCase(LimitedCheck):
    """Memory that runs out as the input is opened is memory that ran out.
    In every address space from well below the least in which the run gives
    its verdict up to that least, the run gives its verdict whole, or "Not
    enough memory" with the result file as it was, or dies starting; it
    never takes the input for one that cannot be opened. A long search text
    fills the heap nearly to its top, so that in some of those address
    spaces the stream's own memory is what the open cannot get, wherever a
    build lays out its heap."""
    text_bytes: int = 60056
    below: int = 512 << 10
    step: int = 4 << 10

    def check(self, setup, folder):
        text = "T" * self.text_bytes
        args = ["in.txt", "out.txt", text]
        content = f"x\n{text}\n".encode()
        outcomes = {(0, setup.out("gefunden!"), setup.result("1"), b""), (1, setup.out("Not enough memory"), b"keep", b"")}
        least = least_address_space(setup, folder, {"in.txt": content}, args, "gefunden!", self.step)
        return swept(setup, folder, {"in.txt": content, "out.txt": b"keep"}, args,
                     range(least - self.below, least + self.step, self.step),
                     lambda run, result: (run.status, run.stdout, result, run.stderr) in outcomes
                     or died_starting(run) and result == b"keep")


def pieces_for(line_bytes, lines, first_piece_bytes, line_piece_bytes):
    """How many pieces hold lines of line_bytes behind each other, the first
    of first_piece_bytes, each next twice the one before, up to
    line_piece_bytes."""
    pieces, size = 0, first_piece_bytes
    while lines > 0:
        pieces, lines, size = pieces + 1, lines - size // line_bytes, min(2 * size, line_piece_bytes)
    return pieces


def most_beyond_their_bytes(line_bytes, lines, line_cost_bytes, line_piece_bytes, long_line_bytes,
                            first_piece_bytes, **_):
    """The most that the manual lets lines of line_bytes cost beyond their
    own bytes, from the figures of the build, and that rule in words."""
    page = os.sysconf("SC_PAGE_SIZE")
    most = line_cost_bytes * lines
    if line_bytes < long_line_bytes:
        # A line that stands across two blocks is gathered apart first, in
        # room that grows to twice a long line at most.
        pieces = pieces_for(line_bytes, lines, first_piece_bytes, line_piece_bytes)
        return (most + page * pieces + 2 * long_line_bytes,
                f"{line_cost_bytes} bytes a line, a page a piece, of {pieces}, and twice a long line")
    return (most + 2 * page * lines + line_bytes,
            f"{line_cost_bytes} bytes and two pages ({2 * page} bytes) a line, and one line's bytes")


@dataclass(frozen=True)
class LineMemoryCase(Check):
    """Beyond what a run on an empty file takes, a run on lines of
    line_bytes takes their bytes, without their line ends, and no more than
    the manual says (most_beyond_their_bytes): for each line its entry and
    its share of the blocks the entries stand in; for each piece of short
    lines the page its end lies in; once, the room in which a line that
    stood across two blocks was gathered; and for a long line, a piece of
    its own, two pages, and while it is read its bytes once again. Where
    the lines are many, they cross the edges of the blocks the file is read
    in and of the pieces, and the run's own fixed costs count for little."""
    line_bytes: int
    lines: int

    def needs(self):
        return {"peak_memory"}

    def marks(self):
        return {"memory"}

    def check(self, setup, folder):
        line = b"a" * self.line_bytes + b"\n"
        make_files(folder, {"empty.txt": b"", "lines.txt": line * self.lines})
        base_status, base = peak_bytes(setup.command(["empty.txt", "out.txt", "Xylophon"]), folder, setup.timeout)
        status, peak = peak_bytes(setup.command(["lines.txt", "out.txt", "Xylophon"]), folder, setup.timeout)
        beyond = peak - base - self.line_bytes * self.lines
        most, rule = most_beyond_their_bytes(self.line_bytes, self.lines, setup.line_cost_bytes,
                                             setup.line_piece_bytes, setup.long_line_bytes, setup.first_piece_bytes)
        problems = []
        if (base_status, status) != (0, 0):
            problems.append(f"exit status {base_status} and {status}, expected 0")
        if beyond > most:
            problems.append(f"the lines took {beyond} bytes beyond their own, {beyond / self.lines:.0f} a line;"
                            f" at most {rule}, {most}, expected (peak {peak} bytes, {base} on an empty file)")
        return problems


# Every allocation of the C library's malloc a system call of its own, so
# that a trace sees each and strace can fail it.
EVERY_ALLOCATION_MAPPED = "glibc.malloc.mmap_threshold=0"
MAPPING_CALLS = ("mmap", "mmap2")


@dataclass(frozen=True)
class ResultFileAllocationCase(TracedCheck):
    """Memory that runs out while the result file is open, between its
    creation and its close, never leaves it truncated: with malloc made to
    ask the system for each allocation, a first run's trace shows the
    requests made while the file is open, and a second run gets none of
    them, nor any memory from brk once the file is opened; it must still
    give its verdict whole, whatever zorp allocated before. (What a
    coverage build writes at the end asks for memory of its own, after the
    close.)"""
    content: bytes = TYPICAL

    def marks(self):
        return {"memory", "strace"}

    def check(self, setup, folder):
        args = ["in.txt", "out.txt", "Termin"]
        env = {**os.environ, "GLIBC_TUNABLES": EVERY_ALLOCATION_MAPPED}
        make_files(folder, {"in.txt": self.content})
        trace = os.path.join(folder, "calls.trace")
        # "?" lets strace pass over a call this processor does not have.
        traced = ",".join(["open", "openat", "creat", "close", "brk", *(f"?{name}" for name in MAPPING_CALLS)])
        run_zorp(setup, args, folder, env=env, wrapper=strace("-o", trace, "-e", f"trace={traced}"))
        calls = traced_calls(trace)
        span = open_to_close(calls, "out.txt")
        if span is None:
            return ["the trace shows no open of the result file"]
        opened, closed = span

        def count(name, end):
            return sum(call.name == name for call in calls[:end])
        failing = ["-e", f"inject=brk:error=ENOMEM:when={count('brk', opened) + 1}+"]
        # A mapping that fails is tried again once brk has failed too, so
        # a request made while the file is open asks twice.
        for name in MAPPING_CALLS:
            first, asked = count(name, opened) + 1, count(name, closed) - count(name, opened)
            if asked:
                failing += ["-e", f"inject=?{name}:error=ENOMEM:when={first}..{first + 2 * asked + 1}"]
        make_files(folder, {"in.txt": self.content, "out.txt": b"keep"})
        os.remove(trace)
        run = run_zorp(setup, args, folder, env=env, wrapper=strace("-o", os.devnull, *failing))
        problems = file_problems(folder, {"in.txt": self.content, "out.txt": setup.result("1")})
        if (run.status, run.stdout, run.stderr) != (0, setup.out("gefunden!"), b""):
            problems.append(f"exit status {run.status}, stdout {run.stdout!r} and stderr {run.stderr[:200]!r},"
                            f" expected 0, the verdict and nothing (strace {' '.join(failing)})")
        return problems
