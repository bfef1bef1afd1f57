#!/usr/bin/env python3
"""Runs the zorp binary as a user would and checks, for every case of every
table, the exact bytes of standard output, the exit status and the files in
the working folder afterwards."""

import argparse
import os
import resource
import subprocess
import sys
import tempfile
from dataclasses import dataclass, field

parser = argparse.ArgumentParser(description=__doc__)
parser.add_argument("--zorp", required=True, help="the binary under test")
parser.add_argument("--launcher", nargs="*", default=[], help="runs the binary, e.g. an emulator")
parser.add_argument("--platform", choices=["linux", "windows"], required=True)
parser.add_argument("--no-memory-limit", action="store_true",
                    help="skip the cases that limit the address space (impossible under a sanitizer)")
parser.add_argument("--only", help="run only the tables whose name contains this")
options = parser.parse_args()
options.zorp = os.path.abspath(options.zorp)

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


@dataclass
class Case:
    name: str
    args: list
    stdout: bytes
    status: int = 0
    before: dict = field(default_factory=dict)  # files in the working folder before the run
    after: dict = None  # every file there afterwards; None: the same as before
    memory_limit: int = None  # address space of the run, in bytes
    platforms: tuple = ("linux", "windows")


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
        run("empty_text_with_only_crlf_line", "", "nicht gefunden" if READ_FOLDS_CRLF else "gefunden!", b"\r\n"),
        run("text_after_ctrl_z", "Termin", "nicht gefunden" if CTRL_Z_ENDS_FILE else "gefunden!",
            b"Einkauf\x1aTermin am Montag\n"),
        run("text_before_ctrl_z", "Einkauf", "gefunden!", b"Einkauf\x1aTermin am Montag\n"),
        run("utf8_bytes_around_text", "Termin", "gefunden!", "Grüße\nTermin ü\n".encode()),
        Case("missing_input", ["missing.txt", "out.txt", "Termin"],
             out("Unable to open file", "nicht gefunden"), after={"out.txt": result("0")}),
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


def failure_table():
    """Failures of the system are told, and never passed off as a verdict."""
    unwritable = [
        ("result_folder_missing", "no/such/out.txt", {}),
        ("result_name_is_a_folder", "out", {"out": FOLDER}),
    ]
    cases = [Case(name, ["in.txt", target, "Termin"], out("gefunden!", "Unable to write file"), 1,
                  before={"in.txt": TYPICAL, **extra})
             for name, target, extra in unwritable]
    cases += [
        Case("result_disk_full", ["in.txt", "/dev/full", "Termin"], out("gefunden!", "Unable to write file"),
             1, before={"in.txt": TYPICAL}, platforms=("linux",)),
        Case("input_is_a_folder", ["dir", "out.txt", "Termin"],
             out("Unable to read file" if FOLDER_OPENS else "Unable to open file", "nicht gefunden"),
             before={"dir": FOLDER}, after={"dir": FOLDER, "out.txt": result("0")}),
    ]
    # The address space is far too small for the file; the result file must
    # stay as it was, since no verdict was reached. The limit leaves room to
    # copy a 32 MiB line but not to grow it to 64 MiB, so a loader that let
    # the stream swallow the failed growth would still get through.
    limit = 80 << 20
    memory = [
        ("one_line_larger_than_memory", Sized(96 << 20)),
        ("more_lines_than_memory_holds", Sized(4 << 20, b"a\n")),
    ]
    cases += [Case(name, ["in.txt", "out.txt", "Termin"], out("Not enough memory"), 1,
                   before={"in.txt": big, "out.txt": b"keep"}, memory_limit=limit, platforms=("linux",))
              for name, big in memory]
    return cases


TABLES = {
    "usage": usage_table,
    "verdict": verdict_table,
    "result_file": result_file_table,
    "failure": failure_table,
}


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
            if os.path.isdir(path):
                found[relative] = FOLDER
            else:
                found[relative] = path
    return found


def same_file(path, expected):
    if isinstance(expected, Sized):
        return os.path.getsize(path) == expected.size
    with open(path, "rb") as f:
        return f.read() == expected


def limit_address_space(limit):
    def apply():
        resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
    return apply


def run_case(case):
    """Returns the list of differences from what the case expects."""
    with tempfile.TemporaryDirectory(prefix="zorp-cli-") as folder:
        make_files(folder, case.before)
        run = subprocess.run(
            [*options.launcher, options.zorp, *case.args], cwd=folder,
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
            preexec_fn=limit_address_space(case.memory_limit) if case.memory_limit else None,
            timeout=60)
        problems = []
        if run.stdout != case.stdout:
            problems.append(f"stdout {run.stdout!r}, expected {case.stdout!r}")
        if run.returncode != case.status:
            problems.append(f"exit status {run.returncode}, expected {case.status}")
        if run.stderr:
            problems.append(f"stderr {run.stderr!r}, expected nothing")
        expected = case.before if case.after is None else case.after
        actual = read_files(folder)
        if sorted(actual) != sorted(expected):
            problems.append(f"files {sorted(actual)}, expected {sorted(expected)}")
        for name, content in expected.items():
            if content is not FOLDER and name in actual and not same_file(actual[name], content):
                with open(actual[name], "rb") as f:
                    problems.append(f"{name} holds {f.read(80)!r}, expected {content!r}")
        return problems


def skip_reason(case):
    if options.platform not in case.platforms:
        return f"does not apply to {options.platform}"
    if case.memory_limit and options.no_memory_limit:
        return "a limited address space cannot hold a sanitizer's shadow memory"
    return None


def main():
    passed = failed = skipped = 0
    for table_name, table in TABLES.items():
        if options.only and options.only not in table_name:
            continue
        for case in table():
            label = f"{table_name}/{case.name}"
            reason = skip_reason(case)
            if reason:
                print(f"SKIP {label}: {reason}")
                skipped += 1
                continue
            problems = run_case(case)
            if problems:
                failed += 1
                print(f"FAIL {label}")
                for problem in problems:
                    print(f"     {problem}")
            else:
                passed += 1
                print(f"ok   {label}")
    print(f"{passed} passed, {failed} failed, {skipped} skipped")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
