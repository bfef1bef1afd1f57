"""Where zorp is, how it is started, and everything the systems do
differently, in one place."""

import json
import os
import re
from dataclasses import dataclass, field

def figures_of_build(zorp):
    """The figures that the build of zorp states once and hands on beside
    it, in zorp-figures.json: the size of its read blocks, and what a line
    may cost beyond its bytes."""
    path = os.path.join(os.path.dirname(zorp), "zorp-figures.json")
    with open(path) as f:
        return json.load(f)


# Wine takes the ANSI code page from the locale: a German or English
# Windows has 1252, a Japanese one 932.
CODE_PAGE_LOCALES = {1252: "de_DE.UTF-8", 932: "ja_JP.UTF-8"}


# Compared by identity: one setup a run, and a key for what is measured once.
@dataclass(eq=False)
class Setup:
    zorp: str = None
    launcher: list = field(default_factory=list)  # runs the binary, e.g. an emulator
    windows: bool = False
    wineprefix: str = None  # the wine prefix zorp.exe runs in; its wineserver opens the files
    cpu_emulator: bool = False  # the launcher emulates another processor, and its memory is the process's
    timeout: float = 60  # seconds one case may take
    helpers: str = None  # the folder of the Windows programs that the tests bring
    locales: str = None  # the folder of the locales that name wine's code pages
    read_block_bytes: int = 0  # the size of the blocks zorp reads a file in
    line_cost_bytes: int = 0  # what a line may cost beyond its bytes, as the manual says

    # Windows text mode turns every written line end into CR LF, on the
    # console and in the result file; reading, it folds CR LF into one line
    # end and takes Ctrl-Z for the end of the file. Linux keeps every byte,
    # and opens a folder as a file but cannot read it.
    @property
    def eol(self):
        return b"\r\n" if self.windows else b"\n"

    @property
    def read_folds_crlf(self):
        return self.windows

    @property
    def ctrl_z_ends_file(self):
        return self.windows

    @property
    def folder_opens(self):
        return not self.windows

    def out(self, *lines):
        """The console's bytes for these lines."""
        return b"".join(line.encode() + self.eol for line in lines)

    def result(self, digit):
        """The result file's bytes for a verdict digit."""
        return digit.encode() + self.eol

    def usage(self):
        return self.out("wrong usage lieber user, you have to type se folowing",
                        "zorp <in_filename> <out_filename> <such_entitaet>")

    def command(self, args, program=None):
        return [*self.launcher, program or self.zorp, *args]

    def wine_failure(self, stderr):
        """The words in a run's standard error by which wine tells that it
        failed itself, or None. Now and then, on a loaded machine, wine
        cannot map the memory a process starts with, and ends it before
        the Windows program's first instruction; or its Linux side trips
        over its own end after the program has finished. zorp and the
        programs of the tests write nothing to standard error."""
        if not self.windows:
            return None
        found = WINE_FAILURE.search(stderr)
        return found[0].decode(errors="replace") if found else None

    def helper(self, name):
        return os.path.join(self.helpers, name + ".exe")

    def small_env(self):
        """An environment of the least a run needs, whatever the caller's
        is: only the temporary folder, in which wine keeps the socket of
        its server, so that zorp.exe meets the server the tests started."""
        return {name: os.environ[name] for name in ("TMPDIR",) if name in os.environ}

    def code_page_env(self, code_page):
        """The environment in which wine gives a program this ANSI code page.
        Wine takes it from the locale of the C library, in which LC_ALL comes
        before LC_CTYPE and LC_CTYPE before LANG: Python itself puts LC_CTYPE
        into the environment of its children where the caller's locale is C,
        so every one of them is set here, whatever the caller's is."""
        locale = CODE_PAGE_LOCALES[code_page]
        return {**os.environ, "LANG": locale, "LC_ALL": locale, "LC_CTYPE": locale, "LOCPATH": self.locales}

    def entries(self, content):
        """The entries zorp makes of a file's bytes: decoded to UTF-8 where a
        byte order mark names the encoding, then split at each line feed,
        after the text rules of the system."""
        content = text_of(content)
        if self.windows:
            content = content.split(b"\x1a")[0].replace(b"\r\n", b"\n")
        return content.split(b"\n")


# What wine says of a failure of its own on standard error: its debug
# messages of the class err (the build's WINEDEBUG shows no other), and the
# Linux loader's words when wine's process trips as it ends.
WINE_FAILURE = re.compile(rb"^err:\w+:.*$|^Inconsistency detected by ld\.so:.*$", re.MULTILINE)


# The byte order marks that name a file's encoding, at its very start, and
# the byte order of the UTF-16 behind them; the text of UTF-8 is its bytes.
MARKS = {b"\xef\xbb\xbf": None, b"\xff\xfe": "little", b"\xfe\xff": "big"}


def utf8_of_utf16(data, byte_order):
    """UTF-16 as zorp decodes it: a high surrogate and the low one after it
    are one code point; every other surrogate, and a last odd byte, is a
    U+FFFD of its own."""
    units = [int.from_bytes(data[i:i + 2], byte_order) for i in range(0, len(data) - 1, 2)]
    text, i = [], 0
    while i < len(units):
        unit = units[i]
        if 0xD800 <= unit < 0xDC00 and i + 1 < len(units) and 0xDC00 <= units[i + 1] < 0xE000:
            text.append(chr(0x10000 + ((unit - 0xD800) << 10) + (units[i + 1] - 0xDC00)))
            i += 2
            continue
        text.append("\ufffd" if 0xD800 <= unit < 0xE000 else chr(unit))
        i += 1
    if len(data) % 2:
        text.append("\ufffd")
    return "".join(text).encode()


def text_of(content):
    """A file's text as zorp searches it: without its mark, and decoded to
    UTF-8 where the mark names UTF-16; the bytes as they are where no mark
    stands at the start."""
    for mark, byte_order in MARKS.items():
        if content.startswith(mark):
            text = content[len(mark):]
            return utf8_of_utf16(text, byte_order) if byte_order else text
    return content


USAGE_STATUS = 255  # -1 as the caller sees it, on both systems


def contains(entry, text):
    """The matching rule: the text occurs in the entry, and the empty text
    only in an entry with a byte."""
    return text in entry and len(entry) > 0


def verdict_of(entries, text):
    return "gefunden!" if any(contains(entry, text) for entry in entries) else "nicht gefunden"


def digit_of(verdict):
    return "1" if verdict == "gefunden!" else "0"
