#!/usr/bin/env python3
"""Times the whole zorp process side by side with a plain getline loader on
the same generated files, and on the UTF-16LE form of them, and with
grep -F -q on a file of three lines: alternating runs in one session,
medians of wall time and of peak memory, printed as ratios and checked
against zorp's targets; with --baseline, also on files of the shapes whose
memory a change may move apart from the rest: lines short enough for a
string to hold them itself, the first length that needs a block of its
own, one line as long as the whole file, lines just over half a piece of
the list of lines long, and long lines followed by short ones. A change
that should cost nothing is held to the baseline's figures; one that was
made to gain is held to its own targets, shape by shape (--targets). With
--instructions, the instructions of zorp and of the baseline beside them.
Exits 1 when a target is missed."""

import argparse
import json
import os
import random
import re
import shutil
import statistics
import subprocess
import sys
import tempfile

# The one measure of peak memory, which the tests use too.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests"))
from cli.runner import peak_bytes  # noqa: E402 - found through the path above
from timing import timed_run  # noqa: E402 - beside this script

parser = argparse.ArgumentParser(description=__doc__)
parser.add_argument("--build", default="build/bench", help="build folder of the bench preset")
parser.add_argument("--runs", type=int, default=7, help="samples per command and file")
parser.add_argument("--tiny-batch", type=int, default=200, help="runs per sample on the tiny file")
parser.add_argument("--report-only", action="store_true",
                    help="print the ratios without judging them against the targets (a check that the script runs)")
parser.add_argument("--mib", type=int, nargs=2, default=[64, 256], metavar=("SMALL", "LARGE"),
                    help="sizes of the two generated files")
parser.add_argument("--baseline", help="another zorp binary, such as a build of an earlier commit, to hold zorp against:"
                    " its time at most 1.01x and its peak memory at most 1.001x that of the baseline, on the"
                    " generated files and on their UTF-16LE forms")
parser.add_argument("--targets", choices=["cost-nothing", "lines-held-once"], default="cost-nothing",
                    help="what zorp is held to against the baseline: by default that the change costs nothing"
                    " (time at most 1.01x, peak memory 1.001x, instructions 1.01x); lines-held-once, the"
                    " targets of the list that holds the file's text once, against 3a69aab, the main before it")
parser.add_argument("--instructions", action="store_true",
                    help="count the instructions of one run of zorp and of the baseline on each file"
                    " (valgrind --tool=callgrind), which the machine's load does not move; with --baseline,"
                    " zorp's at most 1.01x the baseline's")
parser.add_argument("--folder", help="where the generated files are kept for later runs;"
                    " without it they are made in a temporary folder and removed at the end")
options = parser.parse_args()

MISSING = "Xylophon"  # upper case: never in the generated lines
LINE_BYTES = 45
MiB = 1 << 20


def generate(name, size, first_line=None, utf16le=False, line_bytes=LINE_BYTES):
    """About size bytes of lines of line_bytes (45 unless told) of
    lower-case words, each and a line feed; with utf16le, the same text as
    UTF-16LE behind its byte order mark, twice the bytes."""
    path = os.path.join(options.folder, name)
    if os.path.exists(path) and os.path.getsize(path) >= size * (2 if utf16le else 1):
        return path
    rng = random.Random(42)
    words = ["".join(rng.choice("abcdefghijklmnopqrstuvwxyz") for _ in range(rng.randint(2, 9)))
             for _ in range(2000)]
    lines = []
    for _ in range(max(4096 * LINE_BYTES // line_bytes, 16)):
        line = ""
        while len(line) < line_bytes:
            line += rng.choice(words) + " "
        lines.append(line[:line_bytes] + "\n")
    text = "".join(lines)
    codec = "utf-16-le" if utf16le else "utf-8"
    with open(path, "wb") as f:
        if utf16le:
            f.write(b"\xff\xfe")
        if first_line:
            f.write((first_line + "\n").encode(codec))
        for _ in range(size // len(text) + 1):
            f.write(text.encode(codec))
    return path


def mixed(name, size):
    """Long lines, then as many bytes of short ones: 4,000-byte lines for
    the first half of size, 8-byte lines for the second."""
    path = os.path.join(options.folder, name)
    if not os.path.exists(path):
        with open(path, "wb") as f:
            for part in (generate(f"{name}.long", size // 2, line_bytes=4000),
                         generate(f"{name}.short", size // 2, line_bytes=8)):
                with open(part, "rb") as lines:
                    shutil.copyfileobj(lines, f)
                os.remove(part)
    return path


def one_line(name, size, line_feed):
    """A file that is one line of size bytes of lower-case letters, with a
    final line feed or without."""
    path = os.path.join(options.folder, name)
    if not os.path.exists(path):
        with open(path, "wb") as f:
            for _ in range(size // MiB):
                f.write(b"abcdefghijklmnop" * (MiB // 16))
            if line_feed:
                f.write(b"\n")
    return path


# The line lengths of the shapes: those a string holds in itself (up to 15
# bytes in libstdc++), and 16, the first that needs a block of its own.
SHORT_LINE_BYTES = (1, 8, 15, 16)


with open(os.path.join(options.build, "zorp-figures.json")) as figures_file:
    FIGURES = json.load(figures_file)


def run_once(argv, statuses=(0,)):
    """Wall seconds of one run, output discarded; a status not among
    statuses stops the script."""
    return timed_run(argv, statuses)[0]


def peak_memory(argv):
    """Peak resident KiB of one run."""
    return peak_bytes(argv, options.folder)[1] // 1024


# grep -F -q, a general tool a user might pick for the same question, is a
# peer measured beside zorp on the three-line file: the floor of a process
# that reads a small file and answers. It exits 1 when no line matches.
GREP = shutil.which("grep")
PEER_STATUSES = {"grep -F -q": (1,)}


def instructions(argv):
    """The instructions of one run of argv, as callgrind counts them."""
    run = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null", *argv],
                         stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, check=False)
    counted = re.search(r"Collected : (\d+)", run.stderr)
    if not counted:
        sys.exit(f"callgrind counted no instructions of {argv}: {run.stderr[-300:]}")
    return int(counted[1])


COUNTED = ("zorp", "baseline")  # the commands whose instructions --instructions counts


def measure(commands, batch):
    """Median time per run and median peak memory for each command, sampled
    in turn so that a change in the machine's load meets all of them alike."""
    samples = {name: ([], []) for name in commands}
    for _ in range(options.runs):
        for name, argv in commands.items():
            statuses = PEER_STATUSES.get(name, (0,))
            total = sum(run_once(argv, statuses) for _ in range(batch))
            samples[name][0].append(total / batch)
            samples[name][1].append(peak_memory(argv))
    counts = {name: instructions(argv) if options.instructions and name in COUNTED else None
              for name, argv in commands.items()}
    return {name: (statistics.median(t), statistics.median(m), counts[name]) for name, (t, m) in samples.items()}


# What zorp is held to against the baseline, by shape. A change that
# should cost nothing: 1% of time, which is about what the machine's noise
# leaves measurable, 0.1% of memory and 1% of instructions.
COST_NOTHING = {"time": 1.01, "memory": 1.001, "instructions": 1.01}


def baseline_targets(label, small, large):
    """The limits of zorp's ratios to the baseline on the file of label."""
    if options.targets == "cost-nothing":
        return COST_NOTHING
    # The list that holds the file's text once, in pieces, against 3a69aab:
    # far less memory and time where a line cost a string of its own, and
    # nothing more anywhere else.
    same = {"time": 1.02, "memory": 1.02}
    held_once = {
        small: {"time": 0.65, "memory": 0.66},
        large: {"time": 0.65, "memory": 0.66},
        f"{small}_utf16le": {"time": 0.75, "memory": 0.66},
        f"{large}_utf16le": {"time": 0.75, "memory": 0.66},
        f"{small}_16_byte_lines": {"time": 0.55, "memory": 0.55},
        f"{small}_1_byte_lines": {"time": 0.75, "memory": 0.56},
        f"{2 * options.mib[0]}MiB_mixed": {"time": 0.60, "memory": 1.02},
        "tiny": {"instructions": 1.01},
    }
    return held_once.get(label, same)


def main():
    if options.folder:
        os.makedirs(options.folder, exist_ok=True)
        return compare()
    with tempfile.TemporaryDirectory(prefix="zorp-compare-") as folder:
        options.folder = folder
        return compare()


def compare():
    zorp = os.path.abspath(os.path.join(options.build, "zorp"))
    loader = os.path.abspath(os.path.join(options.build, "bench", "getline_loader"))
    stream_zorp = os.path.abspath(os.path.join(options.build, "bench", "zorp_stream_loader"))
    result = os.path.join(options.folder, "result.txt")
    small, large = (f"{mib}MiB" for mib in options.mib)

    tiny = os.path.join(options.folder, "tiny.txt")
    with open(tiny, "wb") as f:
        f.write(b"Einkauf\nTermin am Montag\nEnde\n")
    files = {"tiny": (tiny, options.tiny_batch)}
    for label, mib in zip((small, large), options.mib):
        files[label] = (generate(f"{label}.txt", mib * MiB), 1)
        files[f"{label}_match_first"] = (generate(f"{label}_first.txt", mib * MiB, MISSING), 1)
        files[f"{label}_utf16le"] = (generate(f"{label}_utf16le.txt", mib * MiB, utf16le=True), 1)
    # Long lines: few strings, so the cost of a line is mostly its bytes.
    files[f"{small}_4KiB_lines"] = (generate(f"{small}_4KiB_lines.txt", options.mib[0] * MiB, line_bytes=4096), 1)
    shapes = []
    if options.baseline:
        for line_bytes in SHORT_LINE_BYTES:
            shapes.append(f"{small}_{line_bytes}_byte_lines")
            files[shapes[-1]] = (generate(f"{shapes[-1]}.txt", options.mib[0] * MiB, line_bytes=line_bytes), 1)
        for line_feed, label in ((True, f"one_{small}_line"), (False, f"one_{small}_line_no_line_feed")):
            shapes.append(label)
            files[label] = (one_line(f"{label}.txt", options.mib[0] * MiB, line_feed), 1)
        # Each line one byte longer than half a piece, so that no two share one.
        shapes.append(f"{small}_half_piece_lines")
        half_piece = FIGURES["line_piece_bytes"] // 2 + 1
        files[shapes[-1]] = (generate(f"{shapes[-1]}_{half_piece}.txt", options.mib[0] * MiB, line_bytes=half_piece), 1)
        shapes.append(f"{2 * options.mib[0]}MiB_mixed")
        files[shapes[-1]] = (mixed(f"{shapes[-1]}.txt", 2 * options.mib[0] * MiB), 1)

    figures = {}
    print(f"{'file':<20} {'command':<18} {'time/run':>12} {'peak KiB':>10} {'instructions':>14}"
          f" {'time x':>8} {'memory x':>9}")
    for label, (path, batch) in files.items():
        commands = {"zorp": [zorp, path, result, MISSING]}
        if label not in shapes:
            commands.update({"getline_loader": [loader, path, MISSING],
                             "zorp 1.0.0 loader": [stream_zorp, path, result, MISSING]})
        if options.baseline:
            commands["baseline"] = [os.path.abspath(options.baseline), path, result, MISSING]
        if label == "tiny":
            # How much of a tiny run goes to creating the result file.
            commands["zorp, /dev/null"] = [zorp, path, os.devnull, MISSING]
            commands["grep -F -q"] = [GREP, "-F", "-q", MISSING, path]
        measured = measure(commands, batch)
        figures[label] = measured
        zorp_time, zorp_memory, _ = measured["zorp"]
        for name, (seconds, peak, count) in measured.items():
            print(f"{label:<20} {name:<18} {seconds * 1000:>10.3f}ms {peak:>10} {count or '-':>14} "
                  f"{zorp_time / seconds:>8.3f} {zorp_memory / peak:>9.3f}")
    print("(time x and memory x: zorp's figure divided by the command's)")

    def ratio(file_a, name_a, file_b, name_b, which_figure):
        return figures[file_a][name_a][which_figure] / figures[file_b][name_b][which_figure]

    growth = options.mib[1] / options.mib[0]
    targets = [
        ("three lines: time vs grep -F -q", ratio("tiny", "zorp", "tiny", "grep -F -q", 0), 1.0),
        (f"{small}, no match: time vs getline loader", ratio(small, "zorp", small, "getline_loader", 0), 1.15),
        (f"{small}, no match: memory vs getline loader", ratio(small, "zorp", small, "getline_loader", 1), 1.05),
        (f"{small}, no match: time vs the loader of 1.0.0", ratio(small, "zorp", small, "zorp 1.0.0 loader", 0), 1.0),
        # Peaks differ by a page or two from run to run; 0.1% is far above that
        # and far below what a copy of the file or of a line would add.
        (f"{small}, no match: memory vs the loader of 1.0.0", ratio(small, "zorp", small, "zorp 1.0.0 loader", 1), 1.001),
        (f"{large}, no match: time vs the loader of 1.0.0", ratio(large, "zorp", large, "zorp 1.0.0 loader", 0), 1.0),
        (f"{large}, no match: memory vs the loader of 1.0.0", ratio(large, "zorp", large, "zorp 1.0.0 loader", 1), 1.001),
        # Decoding UTF-16 costs time, but its lines are the lines of the
        # same text in UTF-8, so they cost the same memory.
        *[(f"{label}, no match, UTF-16LE: {what} vs the same text in UTF-8",
           ratio(f"{label}_utf16le", "zorp", label, "zorp", index), limit)
          for label in (small, large) for what, index, limit in (("time", 0, 1.5), ("memory", 1, 1.001))],
        (f"growth {small} -> {large}: time", ratio(large, "zorp", small, "zorp", 0), growth * 1.1),
        (f"growth {small} -> {large}: memory", ratio(large, "zorp", small, "zorp", 1), growth * 1.1),
    ]
    if options.baseline:
        # The three lines' time is most of all the start of a process, held
        # to grep -F -q's above; their instructions are zorp's own.
        for label in files:
            limits = baseline_targets(label, small, large)
            for what, index in (("time", 0), ("memory", 1), ("instructions", 2)):
                if limits.get(what) and (index < 2 or options.instructions) and (label != "tiny" or index == 2):
                    targets.append((f"{label}: {what} vs the baseline", ratio(label, "zorp", label, "baseline", index),
                                    limits[what]))
    missed = 0
    print()
    for name, value, limit in targets:
        verdict = "ok" if value <= limit else "MISSED"
        missed += value > limit
        print(f"{verdict:<7} {name:<50} {value:7.4f}x (at most {limit:g}x)")
    return 1 if missed and not options.report_only else 0


if __name__ == "__main__":
    sys.exit(main())
