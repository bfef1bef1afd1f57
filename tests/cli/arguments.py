"""How the arguments reach zorp: file names and search texts as they were
typed, in the ANSI code pages of Windows, and the split of a command line.

Windows converts a narrow program's arguments from UTF-16 to the ANSI code
page, and a character the code page lacks becomes '?' or a look-alike: a
fullwidth solidus a path separator, an omega an O. zorp.exe takes its
arguments in UTF-16, so the cases here run in two code pages, 1252 (German
or English Windows) and 932 (Japanese)."""

import os
from dataclasses import dataclass, field

from .memory import TYPICAL
from .runner import FOLDER, Case, Check, held_to_case, run_zorp, unless, verdict_case
from .system import CODE_PAGE_LOCALES, digit_of

PYTHON_CODECS = {1252: "cp1252", 932: "cp932"}


def code_pages(setup):
    """The code pages a table runs in, each with its name's prefix: on
    Linux, which has none, the one run as it is, in no code page."""
    if not setup.windows:
        return [("", None)]
    return [(f"{code_page}_", code_page) for code_page in CODE_PAGE_LOCALES]


def windows_only(setup, why, cases):
    """The cases of a table that tells how Windows hands zorp.exe its
    arguments, skipped on Linux."""
    return [unless(None if setup.windows else f"needs Windows: {why}", case) for case in cases]


# Look-alikes of path separators, and of a drive, that a code page may turn
# the real ones into: the result file must stay in the folder it is named in.
LOOK_ALIKE_PATHS = [
    ("fullwidth_solidus", "..／..／x.txt"),
    ("fullwidth_reverse_solidus", "..＼..＼x.txt"),
    ("division_slash", "..∕..∕x.txt"),
    ("fraction_slash", "..⁄..⁄x.txt"),
    ("yen_sign", "..¥..¥x.txt"),  # 932 lacks it; its best fit there is the byte of '\'
    ("fullwidth_drive", "Ｃ：／x.txt"),
]
# An input file beside its look-alike: the one named is read.
LOOK_ALIKE_INPUTS = [("omega", "Ωmega.txt", "Omega.txt"), ("u_umlaut", "Müller.txt", "Muller.txt")]
# Names with characters that one code page or both lack.
NAMES_OUTSIDE_CODE_PAGES = [("emoji", "😀.txt"), ("hangul", "한국어.txt"), ("kanji", "日本.txt")]


def file_names_table(setup):
    """Every file name reaches the file system as it was typed."""
    cases = []
    for prefix, code_page in code_pages(setup):
        def run(name, args, before, after, cwd="", verdict="gefunden!"):
            cases.append(Case(prefix + name, args, setup.out(verdict), before=before, after=after,
                              code_page=code_page, cwd=cwd))
        for name, path in LOOK_ALIKE_PATHS:
            folders = {"a": FOLDER, "a/b": FOLDER, "a/b/in.txt": TYPICAL}
            run(f"result_name_with_{name}", ["in.txt", path, "Termin"], folders,
                {**folders, f"a/b/{path}": setup.result("1")}, cwd="a/b")
        for name, named, look_alike in LOOK_ALIKE_INPUTS:
            files = {named: TYPICAL, look_alike: b"Urlaub\n"}
            run(f"input_named_with_{name}", [named, "out.txt", "Termin"], files,
                {**files, "out.txt": setup.result("1")})
        for name, path in NAMES_OUTSIDE_CODE_PAGES:
            run(f"input_named_with_{name}", [path, "out.txt", "Termin"], {path: TYPICAL},
                {path: TYPICAL, "out.txt": setup.result("1")})
            run(f"result_named_with_{name}", ["in.txt", path, "Termin"], {"in.txt": TYPICAL},
                {"in.txt": TYPICAL, path: setup.result("1")})
    return cases


# Texts a code page lacks, with what a narrow main got for them there.
LOOK_ALIKE_TEXTS = {
    1252: [("fullwidth_letters", "ｔｅｒｍｉｎ", b"termin"), ("greater_or_equal", "≥", b"="), ("infinity", "∞", b"8"),
           ("omega", "Ω", b"O"), ("fullwidth_solidus", "／", b"/"), ("emoji", "😀", b"??")],
    932: [("sharp_s", "ß", b"s"), ("euro_sign", "€", b"?"), ("u_umlaut", "Müller", b"Muller"),
          ("yen_sign", "¥", b"\\")],
}
# Texts a code page holds: they are searched in its bytes, as before.
HELD_TEXTS = {
    1252: [("u_umlaut", "Müller"), ("euro_sign", "€"), ("sharp_s", "ß")],
    932: [("kanji", "日本"), ("fullwidth_letters", "ｔｅｒｍｉｎ"), ("fullwidth_solidus", "／")],
}


def search_text_table(setup):
    """A search text the ANSI code page holds is searched in its bytes and in
    UTF-8; one it lacks, in UTF-8 alone: never as a look-alike. Where UTF-8
    is the ANSI code page, every text is searched in UTF-8."""
    cases = []

    def run(name, text, content, verdict, code_page, program=None):
        cases.append(verdict_case(setup, name, text, verdict, content, code_page=code_page, program=program))
    for code_page in CODE_PAGE_LOCALES:
        for name, text, look_alike in LOOK_ALIKE_TEXTS[code_page]:
            run(f"{code_page}_{name}_look_alike_not_found", text, b"x " + look_alike + b" y\n", "nicht gefunden",
                code_page)
            run(f"{code_page}_{name}_found_in_utf8_file", text, f"x {text} y\n".encode(), "gefunden!", code_page)
        for name, text in HELD_TEXTS[code_page]:
            run(f"{code_page}_{name}_found_in_code_page_file", text, code_page_bytes(f"x {text} y\n", code_page),
                "gefunden!", code_page)
            run(f"{code_page}_{name}_found_in_utf8_file_too", text, f"x {text} y\n".encode(), "gefunden!", code_page)
    utf8_zorp = setup.helper("zorp_utf8_code_page")
    run("utf8_u_umlaut_found_in_utf8_file", "Müller", "x Müller y\n".encode(), "gefunden!", 1252, utf8_zorp)
    run("utf8_u_umlaut_not_found_in_1252_file", "Müller", code_page_bytes("x Müller y\n", 1252), "nicht gefunden",
        1252, utf8_zorp)
    run("utf8_emoji_found_in_utf8_file", "😀", "x 😀 y\n".encode(), "gefunden!", 1252, utf8_zorp)
    return windows_only(setup, "Linux takes the search text's bytes as they come", cases)


# Texts beyond ASCII that a code page holds. A Windows file without a byte
# order mark holds them in the code page (older programs) or in UTF-8
# (Notepad, PowerShell 7, editors); the first of each is the one that the
# rows of a code page's own run take.
UNMARKED_TEXTS = {
    1252: [("u_umlaut", "Müller"), ("o_umlaut_with_blank", "Köln am"), ("euro_sign", "5 €")],
    932: [("kanji", "日本"), ("katakana", "カタカナ")],
}
# A text of the same code page that the files of the rows do not hold.
ABSENT_TEXTS = {1252: "Mähne", 932: "東京"}
PRINTABLE_ASCII = [chr(code) for code in range(0x21, 0x7f)]


def characters_in_code_page(code_page):
    """The characters beyond ASCII that the tables write in a code page's
    bytes. Python's codecs differ from the tables of Windows on hundreds of
    characters of 932 (U+2170, small roman numeral one: Python EE EF,
    Windows FA 40), so the table code_page_characters holds each of these to
    the conversion that Windows itself does."""
    texts = [*(text for _, text in HELD_TEXTS[code_page]), *(text for _, text in UNMARKED_TEXTS[code_page]),
             ABSENT_TEXTS[code_page]]
    return sorted({character for text in texts for character in text if ord(character) > 0x7f})


def code_page_bytes(text, code_page):
    """text in the bytes of a code page, as Windows converts it: by Python's
    codec, for characters that are held to Windows' own conversion."""
    unchecked = {character for character in text if ord(character) > 0x7f} - set(characters_in_code_page(code_page))
    if unchecked:
        raise ValueError(f"{sorted(unchecked)} are not held to Windows' conversion to code page {code_page}:"
                         " name them among the texts of characters_in_code_page")
    return text.encode(PYTHON_CODECS[code_page])


def unmarked_files_table(setup):
    """On Windows a file without a byte order mark is searched for the text
    in both forms it may hold it in, the ANSI code page's bytes and UTF-8,
    each by itself; a file with a mark only in the form it names. On Linux
    the text is the argument's bytes, and only a file of those holds it."""
    if setup.windows:
        runs = [(f"{code_page}_", code_page, [code_page]) for code_page in CODE_PAGE_LOCALES]
    else:
        runs = [("", None, list(UNMARKED_TEXTS))]
    in_code_page = "gefunden!" if setup.windows else "nicht gefunden"
    cases = []
    for prefix, run_code_page, held_by in runs:
        for code_page in held_by:
            def run(name, text, content, verdict):
                cases.append(verdict_case(setup, prefix + name, text, verdict, content, code_page=run_code_page))
            for name, text in UNMARKED_TEXTS[code_page]:
                utf8, own = f"Kunde {text} Ende".encode(), code_page_bytes(f"Kunde {text} Ende", code_page)
                run(f"{name}_in_utf8_file", text, b"Einkauf\n" + utf8 + b"\n", "gefunden!")
                run(f"{name}_in_utf8_file_with_crlf", text, b"Einkauf\r\n" + utf8 + b"\r\n", "gefunden!")
                run(f"{name}_in_code_page_file", text, b"Einkauf\r\n" + own + b"\r\n", in_code_page)

            name, text = UNMARKED_TEXTS[code_page][0]
            utf8, own = f"Kunde {text} Ende".encode(), code_page_bytes(f"Kunde {text} Ende", code_page)
            both = own + b"\r\n" + utf8 + b"\r\n"
            run(f"{name}_in_both_forms", text, both, "gefunden!")
            run(f"{name}_absent_from_both_forms", ABSENT_TEXTS[code_page], both, "nicht gefunden")
            cut = len(text) // 2
            run(f"{name}_cut_by_a_line_end_in_utf8", text, f"{text[:cut]}\n{text[cut:]}\n".encode(), "nicht gefunden")
            run(f"{name}_in_utf8_beyond_the_first_block", text,
                (b"x" * 63 + b"\n") * (2 * setup.read_block_bytes // 64) + utf8 + b"\n", "gefunden!")
            # The first byte beyond ASCII is the last of the first block.
            first_beyond_ascii = next(i for i, byte in enumerate(text.encode()) if byte >= 0x80)
            run(f"{name}_in_utf8_across_a_block_edge", text,
                b"x" * (setup.read_block_bytes - 2 - first_beyond_ascii) + b"\n" + text.encode() + b"\n", "gefunden!")
            # The mark names UTF-8, so the code page's bytes are not the text.
            run(f"{name}_in_code_page_behind_utf8_mark", text, b"\xef\xbb\xbf" + own + b"\n", "nicht gefunden")
    return cases


def hex_lines(output):
    return [bytes.fromhex(line.decode()) for line in output.split(b"\r\n")[:-1]]


@dataclass
class Probes:
    """The runs of the Windows programs of the tests that one case makes, in
    a code page: each gives lines of hex, and the case's problems are held
    to how they ended once the lines have been judged."""
    setup: object
    code_page: int
    runs: list = field(default_factory=list)

    def lines(self, program, args):
        """The lines of hex that the program printed for args, as bytes."""
        env = {**os.environ, **self.setup.code_page_env(self.code_page)}
        run = run_zorp(self.setup, args, None, env=env, program=self.setup.helper(program))
        self.runs.append(run)
        return hex_lines(run.stdout)

    def problems(self, problems):
        """problems, of what the programs printed, with those of how they
        ended; shown up to a few."""
        shown = 5
        problems = problems[:shown] + ([f"and {len(problems) - shown} more"] if len(problems) > shown else [])
        ending = [f"{run.stderr[:200]!r} on standard error, exit status {run.status}"
                  for run in self.runs if run.status != 0 or run.stderr]
        wine_failure = next((run.wine_failure for run in self.runs if run.wine_failure), None)
        return held_to_case(wine_failure, problems, ending)


@dataclass(frozen=True)
class CodePageCase(Check):
    """Every character of a code page, converted the way zorp.exe converts
    its search text, gives the bytes that a narrow main got for it."""
    code_page: int
    fewest: int  # characters the code page has at least, so that the check is not empty
    batch: int = 2000  # characters a run: a command line takes 32767

    def check(self, setup, folder):
        probes = Probes(setup, self.code_page)
        characters = sorted({line.decode() for line in probes.lines("code_page_probe", ["characters"]) if line})
        if len(characters) < self.fewest:
            return probes.problems([f"the code page lists {len(characters)} characters, expected {self.fewest}"
                                    " or more"])
        problems = []
        for start in range(0, len(characters), self.batch):
            batch = characters[start:start + self.batch]
            narrow = probes.lines("code_page_probe", ["bytes", *batch])
            converted = probes.lines("search_text_probe", batch)
            if len(narrow) != len(batch) or len(converted) != len(batch):
                problems.append(f"{len(narrow)} and {len(converted)} results for {len(batch)} characters")
                continue
            problems += [f"{character!r} (U+{ord(character):04X}): {ours.hex()}, the narrow main got {theirs.hex()}"
                         for character, theirs, ours in zip(batch, narrow, converted) if theirs != ours]
        return probes.problems(problems)


@dataclass(frozen=True)
class TableBytesCase(Check):
    """The bytes that the tables expect of a code page are those of Windows'
    own conversion, as a narrow main gets them: for printable ASCII and each
    character that code_page_bytes takes, and the look-alike of each text
    that the code page lacks."""
    code_page: int

    def check(self, setup, folder):
        expected = [*((character, character.encode(PYTHON_CODECS[self.code_page]))
                      for character in [*PRINTABLE_ASCII, *characters_in_code_page(self.code_page)]),
                    *((text, look_alike) for _, text, look_alike in LOOK_ALIKE_TEXTS[self.code_page])]
        probes = Probes(setup, self.code_page)
        converted = probes.lines("code_page_probe", ["bytes", *(text for text, _ in expected)])
        if len(converted) != len(expected):
            return probes.problems([f"{len(converted)} results for {len(expected)} texts"])
        return probes.problems([f"{text!r} (U+{ord(text[0]):04X}...): the tables expect {ours.hex()},"
                                f" Windows gives {theirs.hex()}"
                                for (text, ours), theirs in zip(expected, converted) if ours != theirs])


def code_page_characters_table(setup):
    """The new conversion gives every text a code page holds the very bytes
    that it gave before; the bytes the tables expect are Windows' own."""
    return windows_only(setup, "Linux has no ANSI code page", [
        CodePageCase("every_character_of_1252", 1252, 250), CodePageCase("every_character_of_932", 932, 7000),
        *(TableBytesCase(f"table_bytes_of_{code_page}", code_page) for code_page in CODE_PAGE_LOCALES)])


def command_line_units(line):
    """A command line as the launcher takes it: its UTF-16 code units in
    hex, so that it can hold a half of a surrogate pair."""
    return line.encode("utf-16-be", "surrogatepass").hex()


def command_line_table(setup):
    """zorp.exe splits its command line as the narrow main did: quotes
    group blanks into an argument, a doubled quote inside them is a quote
    and they go on, and one outside them is nothing. A half of a surrogate
    pair, which only a command line from another program can hold, is
    searched as U+FFFD: a text of its own, not the empty one."""
    launcher = setup.helper("command_line_launcher")
    # Each row: its name, the command line, and what zorp.exe prints; None
    # for the usage lines.
    rows = [
        ("quoted_text_with_blank", 'zorp in.txt out.txt "am Montag"', ["gefunden!"]),
        ("doubled_quote_outside_quotes", "zorp in.txt out.txt Ter\"\"min", ["gefunden!"]),
        ("escaped_quote_in_quotes", 'zorp in.txt out.txt "Ter\\"min am"', ["gefunden!"]),
        ("doubled_quote_in_quotes", 'zorp in.txt out.txt "Ter""min" am', None),
        # The first argument is in.txt", a name no file can have.
        ("doubled_quote_after_a_name", 'zorp "in.txt""" out.txt Termin', ["Unable to open file", "nicht gefunden"]),
        ("lone_surrogate_in_text_found", "zorp in.txt out.txt a\ud800b", ["gefunden!"]),
        ("lone_surrogate_in_text_not_found", "zorp in.txt out.txt x\udc00y", ["nicht gefunden"]),
    ]
    content = b'Einkauf\nTer"min am Montag\nTermin\nKunde a\xef\xbf\xbdb\n'
    cases = []
    for name, line, printed in rows:
        common = {"before": {"in.txt": content}, "env": {"ZORP_COMMAND_LINE": command_line_units(line)},
                  "program": launcher}
        if printed is None:
            cases.append(Case(name, [setup.program_path(setup.zorp)], setup.usage(), setup.usage_status, **common))
        else:
            digit = digit_of(printed[-1])
            cases.append(Case(name, [setup.program_path(setup.zorp)], setup.out(*printed),
                              after={"in.txt": content, "out.txt": setup.result(digit)}, **common))
    return windows_only(setup, "a Linux program gets its arguments split", cases)
