"""Where zorp is, how it is started, and everything the systems do
differently, in one place."""

import json
import os
import re
from dataclasses import dataclass, field
from pathlib import Path

# The system the tests themselves run on, read here alone: Windows itself,
# or a POSIX system, Linux, which may run zorp.exe under wine. Nothing that
# only one of them has is imported where the other would meet it.
ON_WINDOWS = os.name == "nt"


def windows_ansi_code_page():
    """The ANSI code page of the Windows the tests run on."""
    import ctypes
    return ctypes.windll.kernel32.GetACP()


def figures_of_build(zorp):
    """The figures that the build of zorp states once and hands on beside
    it, in zorp-figures.json: the size of its read blocks and of the pieces
    of its list of lines, the length of a long line, and what a line may
    cost beyond its bytes."""
    return json.loads((Path(zorp).parent / "zorp-figures.json").read_text())


def tests_setup_of_build(zorp):
    """How the build of zorp, where it has the tests, runs them, as it says
    beside zorp in zorp-tests.json: the platform, the launcher, and under
    wine the prefix, wine's programs, the helpers and the locales; nothing
    where it says nothing."""
    path = Path(zorp).parent / "zorp-tests.json"
    return json.loads(path.read_text()) if path.exists() else {}


# Wine takes the ANSI code page from the locale: a German or English
# Windows has 1252, a Japanese one 932.
CODE_PAGE_LOCALES = {1252: "de_DE.UTF-8", 932: "ja_JP.UTF-8"}

# What a row may need of the system the tests run on, beyond running a
# program, and why Windows itself cannot give it.
WINDOWS_LACKS = {
    "limits": "Windows has no limits on a process's address space, stack or file size",
    "strace": "Windows has no strace",
    "fifo": "Windows has no FIFO in its file system",
    "dev_full": "Windows has no /dev/full",
    "closed_console": "on Windows a program cannot be started with its standard output closed",
    "peak_memory": "Windows has no GNU time to take a run's peak memory",
    "posix_shell": "Windows has no POSIX shell",
    "wine": "Windows runs zorp.exe itself, where no wine fails by itself and runs a case again",
}


# Compared by identity: one setup a run, and a key for what is measured once.
@dataclass(eq=False)
class Setup:
    zorp: str = None
    platform: str = "linux"  # as --platform names it: linux, windows (under wine) or windows-native
    launcher: list = field(default_factory=list)  # runs the binary, e.g. an emulator
    wineprefix: str = None  # the wine prefix zorp.exe runs in; its wineserver opens the files
    wine: str = "/usr/lib/wine/wine64"  # wine, where zorp.exe runs under it
    wineserver: str = "/usr/lib/wine/wineserver64"  # the wineserver that goes with it
    cpu_emulator: bool = False  # the launcher emulates another processor, and its memory is the process's
    sanitized: bool = False  # zorp is built with the sanitizers, whose own memory is the process's too
    gcov_error_file: str = None  # where the runs of a coverage build tell the counts they could not write
    timeout: float = 60  # seconds one case may take
    helpers: str = None  # the folder of the Windows programs that the tests bring
    locales: str = None  # the folder of the locales that name wine's code pages
    read_block_bytes: int = 0  # the size of the blocks zorp reads a file in
    line_piece_bytes: int = 0  # the size of the pieces that hold the lines behind each other
    long_line_bytes: int = 0  # the length from which a line has a piece of its own
    first_piece_bytes: int = 0  # the size of a list's first piece, each next twice the one before
    line_cost_bytes: int = 0  # what a line may cost beyond its bytes, as the manual says
    optimized: bool = True  # zorp is built optimized, as for use, where the manual's cost holds

    @property
    def windows(self):
        """zorp is a Windows program, under wine or on Windows itself."""
        return self.platform.startswith("windows")

    @property
    def under_wine(self):
        return self.platform == "windows"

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

    @property
    def usage_status(self):
        """-1, the status of the usage lines, as the tests' own Python sees
        it. Windows hands a parent the exit code as GetExitCodeProcess's
        unsigned DWORD, which Python takes as it is (CPython's
        Modules/_winapi.c: _winapi.GetExitCodeProcess returns a DWORD, and
        Lib/subprocess.py makes it the returncode): 4294967295. A POSIX
        system hands on the low byte of the status, 255, as wine does for
        zorp.exe."""
        return 0xFFFFFFFF if ON_WINDOWS else 255

    def command(self, args, program=None):
        return [*self.launcher, program or self.zorp, *args]

    def program_path(self, path):
        """A path of the system the tests run on as zorp.exe sees it: under
        wine this machine's file system is the drive Z:."""
        return "Z:" + path.replace("/", "\\") if self.under_wine else path

    def helper(self, name):
        return str(Path(self.helpers or "") / (name + ".exe"))

    def cannot_run(self, case):
        """Why the system the tests run on, or the build of zorp, cannot give
        a case what it needs, or None where it can."""
        if self.sanitized and "memory" in case.marks():
            # A sanitizer reserves terabytes of address space as it starts,
            # and pads every allocation.
            return "needs a build without the sanitizers, whose own memory fits no limit and swells every peak"
        if not ON_WINDOWS:
            return None
        lacking = sorted(case.needs() & WINDOWS_LACKS.keys())
        # A case that runs zorp.exe in a code page has the field code_page.
        return WINDOWS_LACKS[lacking[0]] if lacking else self.code_page_missing(getattr(case, "code_page", None))

    def wine_failure(self, stderr):
        """The words in a run's standard error by which wine tells that it
        failed itself, or None. Now and then, on a loaded machine, wine
        cannot map the memory a process starts with, and ends it before
        the Windows program's first instruction; or its Linux side trips
        over its own end after the program has finished. zorp and the
        programs of the tests write nothing to standard error."""
        if not self.under_wine:
            return None
        found = WINE_FAILURE.search(stderr)
        return found[0].decode(errors="replace") if found else None

    def small_env(self):
        """An environment of the least a run needs, whatever the caller's
        is: only the temporary folder, in which wine keeps the socket of
        its server, so that zorp.exe meets the server the tests started."""
        return {name: os.environ[name] for name in ("TMPDIR",) if name in os.environ}

    def code_page_missing(self, code_page):
        """Why a run cannot have this ANSI code page here, or None. Under wine
        the environment of a run chooses it; Windows itself has one, which a
        run cannot change."""
        if self.platform != "windows-native" or code_page is None:
            return None
        own = windows_ansi_code_page()
        return None if own == code_page else f"the ANSI code page of this Windows is {own}, not {code_page}"

    def code_page_env(self, code_page):
        """The environment in which wine gives a program this ANSI code page.
        Wine takes it from the locale of the C library, in which LC_ALL comes
        before LC_CTYPE and LC_CTYPE before LANG: Python itself puts LC_CTYPE
        into the environment of its children where the caller's locale is C,
        so every one of them is set here, whatever the caller's is. Elsewhere
        the environment has no say, and stays as it is."""
        if not self.under_wine:
            return {}
        locale = CODE_PAGE_LOCALES[code_page]
        return {"LANG": locale, "LC_ALL": locale, "LC_CTYPE": locale, "LOCPATH": self.locales}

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
WINE_FAILURE_AT_ITS_END = "Inconsistency detected by ld.so:"
WINE_FAILURE = re.compile(rb"^err:\w+:.*$|^" + re.escape(WINE_FAILURE_AT_ITS_END.encode()) + rb".*$", re.MULTILINE)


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


def contains(entry, text):
    """The matching rule: the text occurs in the entry, and the empty text
    only in an entry with a byte."""
    return text in entry and len(entry) > 0


def verdict_of(entries, text):
    return "gefunden!" if any(contains(entry, text) for entry in entries) else "nicht gefunden"


def digit_of(verdict):
    return "1" if verdict == "gefunden!" else "0"
