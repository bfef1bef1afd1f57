#!/usr/bin/env python3
"""Checks what a user receives, as a user would get it: zorp installed with
cmake --install --strip, the .deb (unpacked with dpkg-deb, not installed),
the .tar.gz and the .zip (its zorp.exe run under wine). Each is run on the
bundled example; its files, metadata and version are checked, the .deb by
lintian too. Run with Debian's python3, which has the pefile module."""

import argparse
import contextlib
import gzip
import os
import re
import shutil
import subprocess
import sys
import tempfile

import pefile

from tally import Tally

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
EXAMPLE = os.path.join(SOURCE, "examples", "einkauf.txt")

parser = argparse.ArgumentParser(description=__doc__)
parser.add_argument("--release", required=True, help="build folder of the release preset")
parser.add_argument("--package", required=True, help="build folder of the package preset")
parser.add_argument("--package-windows", required=True, help="build folder of the package-windows preset")
parser.add_argument("--wine", default="/usr/lib/wine/wine64")
parser.add_argument("--wineserver", default="/usr/lib/wine/wineserver64")
options = parser.parse_args()

with open(os.path.join(SOURCE, "CMakeLists.txt")) as f:
    VERSION = re.search(r"project\(zorp VERSION ([0-9.]+)", f.read()).group(1)
with open(os.path.join(SOURCE, "CMakeLists.txt")) as f:
    SUMMARY = re.search(r'DESCRIPTION "([^"]+)"', f.read()).group(1)

tally = Tally()
check = tally.record


def expect(what, actual, expected):
    return None if actual == expected else f"{what}: {actual!r}, expected {expected!r}"


def text_of(path, opener=open):
    """A file's text, or None when the file is missing."""
    try:
        with opener(path, "rt") as f:
            return f.read()
    except FileNotFoundError:
        return None


def missing(path):
    return None if os.path.exists(path) else f"{os.path.basename(path)} is missing"


def files_below(folder):
    return sorted(os.path.relpath(os.path.join(root, name), folder)
                  for root, _, names in os.walk(folder) for name in names)


def run_example(command, eol=b"\n", env=None):
    """Runs zorp on the example as the README does; returns the problems."""
    if missing(command[-1]):
        return [missing(command[-1])]
    with tempfile.TemporaryDirectory(prefix="zorp-release-") as folder:
        shutil.copy(EXAMPLE, os.path.join(folder, "einkauf.txt"))
        stdout_path = os.path.join(folder, "stdout")
        # Output goes to a file: wine's services may hold a pipe open.
        with open(stdout_path, "wb") as stdout:
            status = subprocess.run([*command, "einkauf.txt", "result.txt", "Termin"], cwd=folder, env=env,
                                    stdin=subprocess.DEVNULL, stdout=stdout, timeout=300).returncode
        with open(stdout_path, "rb") as f:
            printed = f.read()
        result_path = os.path.join(folder, "result.txt")
        result = open(result_path, "rb").read() if os.path.exists(result_path) else None
        return [expect("exit status", status, 0), expect("stdout", printed, b"gefunden!" + eol),
                expect("result file", result, b"1" + eol)]


def stripped_elf(path):
    if missing(path):
        return missing(path)
    sections = subprocess.run(["readelf", "-S", "-W", path], capture_output=True, text=True).stdout
    return None if ".symtab" not in sections else f"{path} is not stripped"


def man_page_problems(path):
    if missing(path):
        return [missing(path)]
    with gzip.open(path, "rt") as f:
        first = f.readline()
    return [expect("manual page heading", first.split('"')[3:4], [f"zorp {VERSION}"])]


def check_install():
    with tempfile.TemporaryDirectory(prefix="zorp-install-") as prefix:
        status = subprocess.run(["cmake", "--install", options.release, "--strip", "--prefix", prefix],
                                stdout=subprocess.DEVNULL).returncode
        check("install: cmake --install --strip", [expect("exit status", status, 0),
              expect("files", files_below(prefix), ["bin/zorp", "share/man/man1/zorp.1.gz"])])
        check("install: zorp stripped, manual page of this version",
              [stripped_elf(os.path.join(prefix, "bin/zorp")),
               *man_page_problems(os.path.join(prefix, "share/man/man1/zorp.1.gz"))])
        check("install: zorp runs the example", run_example([os.path.join(prefix, "bin/zorp")]))


def check_deb():
    deb = os.path.join(options.package, f"zorp_{VERSION}_amd64.deb")
    if not os.path.exists(deb):
        return check("deb: made", [f"{deb} is missing"])

    def field(name):
        return subprocess.run(["dpkg-deb", "-f", deb, name], capture_output=True, text=True).stdout.rstrip("\n")
    description = field("Description").split("\n")
    check("deb: metadata", [
        expect("Package", field("Package"), "zorp"),
        expect("Version", field("Version"), VERSION),
        expect("Architecture", field("Architecture"), "amd64"),
        expect("Section", field("Section"), "utils"),
        expect("Priority", field("Priority"), "optional"),
        None if re.fullmatch(r"[^<>]+ <[^@<>\s]+@[^@<>\s]+>", field("Maintainer")) else
        f"Maintainer {field('Maintainer')!r} is not 'Name <address>'",
        expect("short description", description[0], SUMMARY),
        None if len(description) > 2 else "no long description",
    ])
    with tempfile.TemporaryDirectory(prefix="zorp-deb-") as folder:
        subprocess.run(["dpkg-deb", "-x", deb, folder], check=True)
        check("deb: files", [expect("files", files_below(folder), [
            "usr/bin/zorp", "usr/share/doc/zorp/changelog.gz", "usr/share/doc/zorp/copyright",
            "usr/share/lintian/overrides/zorp", "usr/share/man/man1/zorp.1.gz"])])
        changelog = text_of(os.path.join(folder, "usr/share/doc/zorp/changelog.gz"), gzip.open)
        copyright_text = text_of(os.path.join(folder, "usr/share/doc/zorp/copyright"))
        check("deb: stripped, manual page, changelog and copyright of this version", [
            stripped_elf(os.path.join(folder, "usr/bin/zorp")),
            *man_page_problems(os.path.join(folder, "usr/share/man/man1/zorp.1.gz")),
            "changelog.gz is missing" if changelog is None else
            expect("changelog", changelog.split("\n")[0], f"zorp ({VERSION}) unstable; urgency=medium"),
            "copyright is missing" if copyright_text is None else
            None if "MIT License" in copyright_text and "Copyright (c)" in copyright_text else
            "copyright has no licence or no copyright line",
        ])
        check("deb: zorp runs the example", run_example([os.path.join(folder, "usr/bin/zorp")]))
    lintian = subprocess.run(["lintian", "--fail-on", "error,warning", deb], capture_output=True, text=True)
    complaints = [line for line in lintian.stdout.splitlines() if re.match(r"[EW]: ", line)]
    check("deb: lintian reports no error or warning",
          [expect("lintian exit status", lintian.returncode, 0), *complaints])


@contextlib.contextmanager
def unpacked(archive, top, files):
    """Unpacks an archive into a new folder, checks that it holds exactly
    the files named, below one folder top, and gives that folder."""
    with tempfile.TemporaryDirectory(prefix="zorp-unpacked-") as folder:
        shutil.unpack_archive(archive, folder)
        check(f"{os.path.basename(archive)}: files", [expect("files", files_below(folder),
                                                             sorted(f"{top}/{path}" for path in files))])
        yield os.path.join(folder, top)


def check_tar():
    name = f"zorp-{VERSION}-linux-x86_64"
    archive = os.path.join(options.package, name + ".tar.gz")
    if not os.path.exists(archive):
        return check("tar.gz: made", [f"{archive} is missing"])
    with unpacked(archive, name, ["bin/zorp", "share/man/man1/zorp.1.gz", "README.md", "LICENSE"]) as top:
        check("tar.gz: zorp stripped, manual page of this version",
              [stripped_elf(os.path.join(top, "bin/zorp")),
               *man_page_problems(os.path.join(top, "share/man/man1/zorp.1.gz"))])
        check("tar.gz: zorp runs the example", run_example([os.path.join(top, "bin/zorp")]))


def check_zip():
    name = f"zorp-{VERSION}-win64"
    archive = os.path.join(options.package_windows, name + ".zip")
    if not os.path.exists(archive):
        return check("zip: made", [f"{archive} is missing"])
    with unpacked(archive, name, ["zorp.exe", "README.txt", "LICENSE.txt"]) as top:
        texts = []
        for text in ["README.txt", "LICENSE.txt"]:
            content = text_of(os.path.join(top, text), lambda path, _: open(path, "rb"))
            if content is None:
                texts.append(f"{text} is missing")
            elif content.count(b"\n") != content.count(b"\r\n") or not content:
                texts.append(f"{text} does not end every line with CR LF")
        check("zip: README and LICENSE as Windows text", texts)
        check("zip: zorp.exe version resource", version_resource_problems(os.path.join(top, "zorp.exe")))
        check("zip: zorp.exe runs the example under wine", run_under_wine(os.path.join(top, "zorp.exe")))


def version_resource_problems(exe):
    if missing(exe):
        return [missing(exe)]
    pe = pefile.PE(exe)
    strings = {}
    for info in getattr(pe, "FileInfo", [[]])[0]:
        if info.Key == b"StringFileInfo":
            for table in info.StringTable:
                strings.update({k.decode(): v.decode() for k, v in table.entries.items()})
    if not hasattr(pe, "VS_FIXEDFILEINFO"):
        return [f"{exe} has no version resource"]
    major, minor, patch = (int(part) for part in VERSION.split("."))
    fixed = pe.VS_FIXEDFILEINFO[0]
    return [
        expect("FileDescription", strings.get("FileDescription"), SUMMARY),
        expect("FileVersion", strings.get("FileVersion"), VERSION),
        expect("ProductVersion", strings.get("ProductVersion"), VERSION),
        expect("ProductName", strings.get("ProductName"), "zorp"),
        None if strings.get("LegalCopyright", "").startswith("Copyright") else "no LegalCopyright",
        expect("fixed file version", (fixed.FileVersionMS, fixed.FileVersionLS), ((major << 16) | minor, patch << 16)),
    ] + [stripped_exe(pe, exe)]


def stripped_exe(pe, exe):
    return None if pe.FILE_HEADER.PointerToSymbolTable == 0 else f"{exe} is not stripped"


def run_under_wine(exe):
    with tempfile.TemporaryDirectory(prefix="zorp-wine-") as prefix:
        env = {**os.environ, "WINEPREFIX": prefix, "WINEDEBUG": "-all"}
        quiet = {"stdin": subprocess.DEVNULL, "stdout": subprocess.DEVNULL, "stderr": subprocess.DEVNULL}
        subprocess.run([options.wine, "wineboot", "-i"], env=env, **quiet)
        subprocess.run([options.wineserver, "-w"], env=env, **quiet)
        try:
            return run_example([options.wine, exe], eol=b"\r\n", env=env)
        finally:
            subprocess.run([options.wineserver, "-k"], env=env, **quiet)


def main():
    # A check that breaks off is a failed check; the others still run.
    for part in (check_install, check_deb, check_tar, check_zip):
        try:
            part()
        except Exception as error:  # noqa: BLE001 - any error is reported, none ends the run
            check(f"{part.__name__}: ran to its end", [f"{type(error).__name__}: {error}"])
    return tally.close()


if __name__ == "__main__":
    sys.exit(main())
