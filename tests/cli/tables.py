"""The tables of cases, one for each behaviour: a function of the setup
that gives its rows, each row a case, or a case that cannot run here
skipped with the reason. The tables of how the arguments reach zorp are in
arguments.py."""

import os

from .arguments import code_pages
from .memory import (TYPICAL, LeastMemoryCase, LineMemoryCase, MemoryCase, OpenMemoryCase, ResultFileAllocationCase,
                     ResultFileMemoryCase)
from .runner import CLOSED, FOLDER, FULL_DISK, READER_GONE, Case, Sized, unless, verdict_case
from .system import digit_of
from .traces import OrderCase, ReadCountCase, ReadErrorCase, ReadOnceCase, reads_of, strace


def linux_only(setup, why):
    """Why a row runs on Linux alone, where zorp is a Windows program."""
    return f"needs Linux: {why}" if setup.windows else None


def without_emulator(setup, why):
    """Why a row cannot run where wine or qemu-user runs zorp."""
    return why if setup.cpu_emulator or setup.under_wine else None


def near_start(setup):
    """Why a row that looks for the address space just above what starting
    the program takes cannot run here."""
    return "under qemu-user the emulator's own start takes that address space" if setup.cpu_emulator else None


def usage_table(setup):
    keep = {"in.txt": TYPICAL, "out.txt": b"keep"}
    cases = [Case(f"{len(args)}_arguments", args, setup.usage(), setup.usage_status, before=keep)
             for args in ([], ["in.txt"], ["in.txt", "out.txt"],
                          ["in.txt", "out.txt", "Termin", "x"],
                          ["in.txt", "out.txt", "Termin", "x", "y"])]
    if setup.windows:
        # Command Prompt shows the status as Windows holds it, -1, and ends
        # with it. It expands %ERRORLEVEL% as it reads the line, before zorp
        # ran; !ERRORLEVEL! with delayed expansion (cmd /v:on, as cmd /? and
        # set /? tell) as it runs the command after the &.
        cases += [Case(f"{count}_arguments_status_in_command_prompt",
                       ["/v:on", "/c", f"{setup.program_path(setup.zorp)} {' '.join(args)} & echo !ERRORLEVEL!"],
                       setup.usage() + setup.out("-1"), setup.usage_status, before=keep, program="cmd")
                  for count, args in [(1, ["in.txt"]), (4, ["in.txt", "out.txt", "Termin", "x"])]]
    return cases


def ctrl_z_positions(setup):
    """Where a Ctrl-Z stands in the files of the verdict table: at and beside
    the sizes of the C runtime's buffers and of zorp's block, and multiples."""
    return [base + offset for base in (4096, 8192, setup.read_block_bytes, 65536, 131072) for offset in (-1, 0, 1)]


def verdict_table(setup):
    def run(name, text, verdict, content=TYPICAL):
        return verdict_case(setup, name, text, verdict, content)

    def ctrl_z_at(position, line_end):
        # What stands before the Ctrl-Z decides nothing: the text after it is never found.
        content = line_end + b"a" * (position - len(line_end)) + b"\x1a" + b"c" * 50 + b"\nNEEDLE\n"
        before = "crlf" if line_end == b"\r\n" else "lone_cr"
        return run(f"ctrl_z_at_{position}_after_{before}", "NEEDLE",
                   "nicht gefunden" if setup.ctrl_z_ends_file else "gefunden!", content)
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
        run("empty_text_with_only_crlf_line", "", "nicht gefunden" if setup.read_folds_crlf else "gefunden!", b"\r\n"),
        run("text_after_ctrl_z", "Termin", "nicht gefunden" if setup.ctrl_z_ends_file else "gefunden!",
            b"Einkauf\x1aTermin am Montag\n"),
        run("text_before_ctrl_z", "Einkauf", "gefunden!", b"Einkauf\x1aTermin am Montag\n"),
        run("utf8_bytes_around_text", "Termin", "gefunden!", "Grüße\nTermin ü\n".encode()),
        *[ctrl_z_at(position, line_end) for position in ctrl_z_positions(setup) for line_end in (b"\r\n", b"\r")],
        # A file of 2 GiB or more opens and is read on every system, 32-bit
        # ones too. Its reads after those of its head end the file, so that
        # the run needs neither the time nor the memory to read it all.
        verdict_case(setup, "input_of_more_than_2_gib", "Termin", "gefunden!",
                     Sized((2 << 30) + (1 << 20), head=TYPICAL),
                     wrapper=strace("-o", os.devnull, "-P", "in.txt", "-e", "trace=read", "-e",
                                    f"inject=read:retval=0:when={-(-len(TYPICAL) // setup.read_block_bytes) + 1}+")),
    ]


# A file as Windows PowerShell's > and Out-File write it: UTF-16LE with a
# byte order mark, and CR LF line ends.
def powershell_file(text):
    return b"\xff\xfe" + text.replace("\n", "\r\n").encode("utf-16-le")


MARKED_TEXT = "Einkauf\nTermin bei Müller am Montag\n日本 😀\nEnde\n"
MARKED_FILES = {
    "utf16le_as_powershell_writes": powershell_file(MARKED_TEXT),
    "utf16be": b"\xfe\xff" + MARKED_TEXT.encode("utf-16-be"),
    "utf8_with_mark": b"\xef\xbb\xbf" + MARKED_TEXT.encode(),
}


def marked_files_table(setup):
    """A file whose byte order mark names its encoding is searched as its
    text, whatever the code page: the text is found in it, and what it does
    not hold is not, nor are the bytes of a code unit taken for text."""
    cases = []
    for prefix, code_page in code_pages(setup):
        for file_name, content in MARKED_FILES.items():
            for name, text, verdict in [("ascii", "Termin bei", "gefunden!"), ("u_umlaut", "Müller", "gefunden!"),
                                        ("kanji", "日本", "gefunden!"), ("emoji", "😀", "gefunden!"),
                                        ("absent_text", "Urlaub", "nicht gefunden"),
                                        ("no_match_across_lines", "Einkauf\nTermin", "nicht gefunden")]:
                cases.append(verdict_case(setup, f"{prefix}{file_name}_{name}", text, verdict, content,
                                          code_page=code_page))
        # The code unit of 中 is the bytes of "-N" in UTF-16LE.
        cases += [verdict_case(setup, f"{prefix}utf16le_bytes_of_a_code_unit", "-N", "nicht gefunden",
                               powershell_file("中\n"), code_page=code_page),
                  # A high surrogate and a last odd byte are two characters.
                  verdict_case(setup, f"{prefix}utf16le_high_surrogate_then_odd_byte", "\ufffd\ufffd", "gefunden!",
                               b"\xff\xfe\x00\xd8\x41", code_page=code_page),
                  *[verdict_case(setup, f"{prefix}{name}_empty_text", "", "nicht gefunden", content,
                                 code_page=code_page)
                    for name, content in [("utf8_mark_alone", b"\xef\xbb\xbf"), ("utf16le_mark_alone", b"\xff\xfe"),
                                          ("mark_with_empty_lines", b"\xff\xfe\n\0\n\0")]]]
    return cases


def result_file_table(setup):
    return [
        Case("same_path_for_both_files", ["data.txt", "data.txt", "Termin"], setup.out("gefunden!"),
             before={"data.txt": TYPICAL}, after={"data.txt": setup.result("1")}),
        Case("existing_result_file_truncated", ["in.txt", "out.txt", "Urlaub"], setup.out("nicht gefunden"),
             before={"in.txt": TYPICAL, "out.txt": b"older and longer content\n"},
             after={"in.txt": TYPICAL, "out.txt": setup.result("0")}),
        Case("result_file_in_subfolder", ["in.txt", "sub/out.txt", "Termin"], setup.out("gefunden!"),
             before={"in.txt": TYPICAL, "sub": FOLDER},
             after={"in.txt": TYPICAL, "sub": FOLDER, "sub/out.txt": setup.result("1")}),
        # Windows drops the dots and blanks that end a name, and takes NUL
        # for the device that swallows what is written; Linux takes every
        # name as its bytes.
        *[Case(f"result_name_ending_in_{name}", ["data.txt", f"data.txt{end}", "Termin"], setup.out("gefunden!"),
               before={"data.txt": TYPICAL},
               after={"data.txt": setup.result("1")} if setup.windows
               else {"data.txt": TYPICAL, f"data.txt{end}": setup.result("1")})
          for name, end in [("dot", "."), ("blank", " ")]],
        Case("result_name_nul", ["in.txt", "NUL", "Termin"], setup.out("gefunden!"), before={"in.txt": TYPICAL},
             after={"in.txt": TYPICAL} if setup.windows else {"in.txt": TYPICAL, "NUL": setup.result("1")}),
    ]


def order_table(setup):
    """The verdict line is on the console, flushed, and the input file is
    closed, before the result file is opened."""
    return [OrderCase(name, ["in.txt", "out.txt", text], setup.out(verdict), before={"in.txt": TYPICAL},
                      after={"in.txt": TYPICAL, "out.txt": setup.result(digit_of(verdict))})
            for name, text, verdict in [("verdict_before_result_file_found", "Termin", "gefunden!"),
                                        ("verdict_before_result_file_not_found", "Urlaub", "nicht gefunden")]]


def input_failure_table(setup):
    """An input that cannot be opened or read is told, and counts as one without matches."""
    return [
        Case("missing_input", ["missing.txt", "out.txt", "Termin"],
             setup.out("Unable to open file", "nicht gefunden"), after={"out.txt": setup.result("0")}),
        Case("input_is_a_folder", ["dir", "out.txt", "Termin"],
             setup.out("Unable to read file" if setup.folder_opens else "Unable to open file", "nicht gefunden"),
             before={"dir": FOLDER}, after={"dir": FOLDER, "out.txt": setup.result("0")}),
    ]


def write_failure_table(setup):
    """A result file that cannot be written is told, after the verdict,
    with status 1; one that fills up, or meets a limit on the size of files,
    too, instead of ending the process."""
    def unwritable(name, target, **fields):
        return Case(name, ["in.txt", target, "Termin"], setup.out("gefunden!", "Unable to write file"), 1,
                    **{"before": {"in.txt": TYPICAL}, **fields})
    return [
        unwritable("result_folder_missing", "no/such/out.txt"),
        unwritable("result_name_is_a_folder", "out", before={"in.txt": TYPICAL, "out": FOLDER}),
        # The digit reached the file; only the close failed, as on a network
        # file whose server has gone.
        unless("wine does not pass on a close that fails" if setup.under_wine else None,
               unwritable("result_file_close_fails", "out.txt", before={"in.txt": TYPICAL, "out.txt": b"older\n"},
                          after={"in.txt": TYPICAL, "out.txt": setup.result("1")},
                          wrapper=strace("-o", os.devnull, "-P", "out.txt", "-e", "trace=close",
                                         "-e", "inject=close:error=EIO"))),
        unwritable("result_on_full_disk", "/dev/full"),
        # The limit lets the first byte through; the rest of the write fails.
        unless(linux_only(setup, "under wine the limit's signal ends the program"),
               unwritable("result_over_file_size_limit", "out.txt", after={"in.txt": TYPICAL, "out.txt": b"1"},
                          limits={"fsize": 1})),
    ]


def console_failure_table(setup):
    """A console that takes no line fails the run with status 1; the result
    file is written all the same. The usage lines keep their status, -1.
    What such a console got is not seen."""
    cases = [Case(f"verdict_to_{console.replace(' ', '_')}_console", ["in.txt", "out.txt", "Termin"], None, 1,
                  before={"in.txt": TYPICAL}, after={"in.txt": TYPICAL, "out.txt": setup.result("1")},
                  console=console)
             for console in (FULL_DISK, CLOSED, READER_GONE)]
    cases += [Case(f"usage_to_{console.replace(' ', '_')}_console", [], None, setup.usage_status, console=console)
              for console in (CLOSED, READER_GONE)]
    return cases


def read_error_table(setup):
    """The first read that fails ends the reading: the verdict is that of
    the bytes read before it, the line in progress too, and nothing after
    it is read. Each read of a file of several blocks fails in turn, once
    and from then on; a FIFO fed in pieces fails one of its reads."""
    # A long line that crosses the blocks, between a short one and the text
    # that ends the file: three and a half of zorp's blocks.
    several_blocks = b"Einkauf\nTermin " + b"x" * (setup.read_block_bytes * 7 // 2) + b"\nEnde\n"
    cases = [ReadCountCase("reads_reckoned_are_the_reads_traced", several_blocks)]
    for n in range(1, reads_of(setup, len(several_blocks)) + 1):
        cases += [ReadErrorCase(f"read_{n}_fails_once_text_at_end", "Ende", n, content=several_blocks),
                  ReadErrorCase(f"read_{n}_fails_once_text_in_front", "Termin", n, content=several_blocks),
                  ReadErrorCase(f"reads_from_{n}_fail_text_in_front", "Termin", n, lasting=True,
                                content=several_blocks)]
    cases += [
        ReadErrorCase("reads_fail_after_last_line_without_line_end", "line", 2, lasting=True,
                      content=b"only line no newline"),
        ReadErrorCase("close_fails_after_read_error", "Termin", 2, lasting=True, close_fails=True,
                      content=several_blocks),
    ]
    # Bytes that came in before a failure and were dropped would join
    # "hello SP" to "LICE", a text the input does not hold.
    pieces = [b"hello SP", b"LOSTLOST", b"LICE\n"]
    cases += [ReadErrorCase(f"fifo_read_{n}_fails_{text}", text, n, pieces=pieces)
              for n in (2, 3) for text in ("SPLICE", "LOST", "hello")]
    # The same in UTF-16: the text decoded before the failure counts, and a
    # code unit that the failure cut in two is U+FFFD, joined to nothing.
    utf16_blocks = powershell_file("Einkauf\nTermin " + "x" * (setup.read_block_bytes * 7 // 4) + "\nEnde\n")
    cases += [ReadErrorCase("utf16_read_2_fails_once_text_at_end", "Ende", 2, content=utf16_blocks),
              ReadErrorCase("utf16_reads_from_2_fail_text_in_front", "Termin", 2, lasting=True, content=utf16_blocks)]
    cut_unit = [powershell_file("hello S") + "P".encode("utf-16-le")[:1],
                "P".encode("utf-16-le")[1:] + "LICE\n".encode("utf-16-le")]
    cases += [ReadErrorCase(f"fifo_utf16_read_2_fails_{text}", text, 2, pieces=cut_unit) for text in ("SP", "hello")]
    return cases


def read_once_table(setup):
    """Every input is read once, front to back, and never sought in: a
    file, a FIFO fed in pieces, and a file of /proc, which tells no size,
    are read whole, each byte once and in order. Texts stand across the
    pieces and the blocks."""
    reason = linux_only(setup, "wine reads a file at positions of its own")
    several_blocks = b"Einkauf\nTermin " + b"x" * (setup.read_block_bytes * 7 // 2) + b"\nEnde\n"
    pieces = (b"Einkauf\nTer", b"min " + b"x" * (setup.read_block_bytes * 2) + b" am Mon", b"tag\nEnde\n")
    # The environment of the run, which it reads in /proc as its own; the
    # text stands behind two blocks of it.
    environment = {"ZORP_PADDING": "x" * (setup.read_block_bytes * 2) + "Termin am Montag"}
    return [unless(reason, case) for case in [
        ReadOnceCase("file_of_several_blocks", "Ende", "gefunden!", content=several_blocks),
        ReadOnceCase("fifo_fed_in_pieces", "am Montag", "gefunden!", pieces=pieces),
        ReadOnceCase("fifo_fed_in_pieces_no_text_across_lines", "Montag\nEnde", "nicht gefunden", pieces=pieces),
        ReadOnceCase("file_of_proc", "Termin am Montag", "gefunden!", source="/proc/self/environ", env=environment),
    ]]


def memory_table(setup):
    """Memory that runs out is told, and the result file is left as it was:
    while the file is read, and while the arguments are copied."""
    # Each file needs more than the whole address space: its one line, or
    # the entries of its lines, two bytes of the file each, and on a 32-bit
    # system eight bytes of the list and one of a piece. The limit is what a
    # short run needs and 80 MiB, so a loader that let the stream swallow a
    # failed growth would still get through, with a verdict from part of the
    # file.
    def case(name, big):
        return MemoryCase(name, ["in.txt", "out.txt", "Termin"], setup.out("Not enough memory"), 1,
                          before={"in.txt": big, "out.txt": b"keep"}, room=80 << 20)
    # The open of the input fails for want of memory, as the system or the
    # C library tells it: no file is taken for one that cannot be opened.
    open_fails = Case("open_of_the_input_without_memory", ["in.txt", "out.txt", "Termin"],
                      setup.out("Not enough memory"), 1, before={"in.txt": TYPICAL, "out.txt": b"keep"},
                      wrapper=strace("-o", os.devnull, "-P", "in.txt", "-e", "trace=open,openat",
                                     "-e", "inject=open,openat:error=ENOMEM"))
    # A long line among short ones, in an address space that holds the file
    # several times over: the room the list takes for its lines never runs
    # far ahead of them.
    long_line = Sized((100 << 20) + 8192 * 2 + 8, head=b"a\n" * 8192, tail=b"\nTermin\n")
    return [case("one_line_larger_than_memory", lambda limit: Sized(limit + (16 << 20))),
            unless("under qemu-user the emulator allocates for itself within the same limit, and may run out first"
                   if setup.cpu_emulator else None,
                   case("more_lines_than_memory_holds", lambda limit: Sized(limit // 2, b"a\n"))),
            unless(linux_only(setup, "arguments longer than a Windows command line takes") or near_start(setup),
                   LeastMemoryCase("argument_copies_do_not_fit")),
            unless("under wine the wineserver opens the files, which strace does not follow into"
                   if setup.under_wine else None, open_fails),
            unless(linux_only(setup, "wine takes more memory to start than the run needs") or near_start(setup),
                   OpenMemoryCase("open_of_the_input_in_a_full_heap")),
            unless(linux_only(setup, "wine takes more memory to start than the run needs") or near_start(setup),
                   verdict_case(setup, "long_line_among_short_ones_in_a_gib", "Termin", "gefunden!", long_line,
                                limits={"as": 1 << 30}))]


def small_stack_table(setup):
    """The run needs little stack: a limit of a few KiB, such as a program
    started from a thread may meet, does not end it."""
    reason = without_emulator(setup, "wine and qemu-user give the program a stack of their own")
    return [unless(reason, verdict_case(setup, f"stack_limit_of_{kib}_kib", "Termin", "gefunden!", TYPICAL,
                                        limits={"stack": kib << 10}))
            for kib in (16, 24)]


def line_memory_table(setup):
    """A line costs its own bytes and at most the manual's figure more,
    its piece a page more, and a long line two pages more and, while it is
    read, its bytes again: lines of a byte, short ones, ones that leave room
    unused at the end of each piece, long ones, and a line of 64 MiB."""
    reason = (linux_only(setup, "the manual gives the cost of a line for Linux")
              or without_emulator(setup, "wine and qemu-user count memory of their own with the program's")
              or (None if setup.optimized else "the manual gives the cost of a line of zorp built for use, optimized"))
    return [unless(reason, LineMemoryCase(name, line_bytes, lines)) for name, line_bytes, lines in [
        # One line more than a power of two: a list that grew by copying
        # would hold twice its entries at once.
        ("lines_of_1_byte", 1, (1 << 22) + 1), ("lines_of_45_bytes", 45, 1_000_000),
        ("lines_of_4096_bytes", 4096, 16_000),
        ("lines_leaving_room_in_each_piece", setup.long_line_bytes // 2 + 1, 8_000),
        ("lines_of_1_mib", 1 << 20, 64), ("one_line_of_64_mib", 64 << 20, 1)]]


def result_file_memory_table(setup):
    """Memory that runs out around the result file never leaves it truncated."""
    reason = linux_only(setup, "wine takes more memory to start than the run needs")
    emulated = "under qemu-user the emulator asks the system for the program's memory, and for its own"
    return [unless(reason or near_start(setup), ResultFileMemoryCase("result_file_whole_or_untouched")),
            unless(reason or (emulated if setup.cpu_emulator else None),
                   ResultFileAllocationCase("no_allocation_while_the_result_file_is_open"))]
