"""Each check of what a user receives, shown to fail on a package that has
the fault it is there to catch: a copy of a good package of this machine's
processor and of the Windows one, spoiled one way a row, and the check
that must say so. A check that let its fault through would ship it."""

import hashlib
import io
import os
import shutil
import subprocess
import tarfile
import zipfile
from dataclasses import dataclass, replace
from pathlib import Path

import pytest

from .conftest import cache_entry, is_windows, package_folders
from .release import Wine, checksum_problems, deb_checks, linux_packages, pefile, settings, tar_checks, \
    version_resource_problems, zip_checks


@dataclass(frozen=True)
class Good:
    """The good packages that the rows spoil copies of."""
    release: object
    linux: object  # the LinuxPackages of this machine's processor
    windows_folder: str

    @property
    def deb(self):
        return os.path.join(self.linux.folder, f"zorp_{self.release.version}_{self.linux.deb_architecture}.deb")

    @property
    def tar_name(self):
        return f"zorp-{self.release.version}-linux-{self.linux.processor}"

    @property
    def zip(self):
        return os.path.join(self.windows_folder, f"zorp-{self.release.version}-win64.zip")


@pytest.fixture(scope="module")
def good(request, release):
    folders = package_folders(request.config)
    native = [linux_packages(folder, settings(os.path.join(folder, "CPackConfig.cmake")))
              for folder in folders if not is_windows(folder)]
    native = [packages for packages in native if not packages.launcher]
    windows = [folder for folder in folders if is_windows(folder)]
    if not native or not windows:
        pytest.fail("the rows spoil the packages of the package and package-windows presets: build them first")
    return Good(release, native[0], windows[0])


def problems_of(checks, label):
    """The problems of the check of that label, the checks after it not run."""
    try:
        for found, problems in checks:
            if found == label:
                return [problem for problem in problems if problem]
        raise AssertionError(f"there is no check {label!r}")
    finally:
        checks.close()


def with_checksum(package):
    """The SHA-256 file beside a package, as a good one is."""
    with open(package, "rb") as f:
        digest = hashlib.sha256(f.read()).hexdigest()
    Path(package + ".sha256").write_text(f"{digest}  {os.path.basename(package)}\n")
    return package


def repacked_tar(good, folder, change):
    """A copy of the .tar.gz in folder, by its own name, each member passed
    through change(member, data), which gives the members to write instead:
    none, the one, or more."""
    name = good.tar_name + ".tar.gz"
    with tarfile.open(os.path.join(good.linux.folder, name)) as source, \
            tarfile.open(os.path.join(folder, name), "w:gz") as spoiled:
        for member in source.getmembers():
            data = source.extractfile(member).read() if member.isfile() else None
            for new_member, new_data in change(member, data):
                if new_data is not None:
                    new_member.size = len(new_data)
                spoiled.addfile(new_member, io.BytesIO(new_data) if new_data is not None else None)
    with_checksum(os.path.join(folder, name))
    return replace(good.linux, folder=str(folder))


def tar_problems(good, folder, label, change):
    return problems_of(tar_checks(repacked_tar(good, folder, change), good.release), label)


def other_build(version):
    """The version of another build of the same release."""
    released, _, past = version.partition("+")
    count = int(past.split(".")[0]) if past[:1].isdigit() else 0
    return f"{released}+{count + 1}.g0000000"


def deb_of_another_build(good, folder, label):
    """The .deb of this build, under the name of another build of the same
    release, checked as that build's."""
    other = replace(good.release, version=other_build(good.release.version))
    deb = os.path.join(folder, f"zorp_{other.version}_{good.linux.deb_architecture}.deb")
    with_checksum(shutil.copy(good.deb, deb))
    return problems_of(deb_checks(replace(good.linux, folder=str(folder)), other), label)


def version_past_the_release(good, folder):
    return deb_of_another_build(good, folder, "metadata")


def manual_page_past_the_release(good, folder):
    return deb_of_another_build(good, folder, "stripped, manual page, changelog and copyright of this version")


def unstripped_program(good, folder):
    with open(os.path.join(good.linux.folder, "zorp"), "rb") as f:
        unstripped = f.read()
    return tar_problems(good, folder, "zorp stripped, manual page of this version",
                        lambda member, data: [(member, unstripped if member.name.endswith("/bin/zorp") else data)])


def checksum_naming_a_path(good, folder):
    archive = shutil.copy(os.path.join(good.linux.folder, good.tar_name + ".tar.gz"), folder)
    with open(archive, "rb") as f:
        digest = hashlib.sha256(f.read()).hexdigest()
    Path(archive + ".sha256").write_text(f"{digest}  {os.path.join(good.linux.folder, os.path.basename(archive))}\n")
    return checksum_problems(archive)


def executable(text):
    def change(member, data):
        if member.name.endswith("/" + text):
            member.mode = 0o755
        return [(member, data)]
    return lambda good, folder: tar_problems(good, folder, "modes of folders and files", change)


def stray_file(good, folder):
    def change(member, data):
        if not member.name.endswith("/README"):
            return [(member, data)]
        stray = tarfile.TarInfo(member.name.replace("README", "notes.txt"))
        stray.mode, stray.mtime = member.mode, member.mtime
        return [(member, data), (stray, b"left over\n")]
    return tar_problems(good, folder, "files", change)


def readme_session_with_another_verdict(good, folder):
    def change(member, data):
        if member.name.endswith("/README"):
            assert b"\n    gefunden!\n" in data, "the README's session shows no verdict to spoil"
            data = data.replace(b"\n    gefunden!\n", b"\n    nicht gefunden\n", 1)
        return [(member, data)]
    return tar_problems(good, folder, "the session of its README runs as shown, in the unpacked folder", change)


def repacked_deb(good, folder, change):
    """A copy of the .deb in folder, by its own name, its unpacked tree
    passed through change(tree) before it is packed again."""
    name = os.path.basename(good.deb)
    tree = Path(folder) / "tree"
    subprocess.run(["dpkg-deb", "-R", good.deb, str(tree)], check=True)
    change(tree)
    subprocess.run(["dpkg-deb", "--root-owner-group", "-Zxz", "--build", str(tree), os.path.join(folder, name)],
                   check=True, capture_output=True)
    shutil.rmtree(tree)
    with_checksum(os.path.join(folder, name))
    return replace(good.linux, folder=str(folder))


def deb_problems(good, folder, label, change):
    return problems_of(deb_checks(repacked_deb(good, folder, change), good.release), label)


def licence_of_another_text(good, folder):
    def change(tree):
        copyright_file = tree / "usr/share/doc/zorp/copyright"
        text = copyright_file.read_text()
        assert "MERCHANTABILITY" in text, "the copyright file holds no licence text to spoil"
        copyright_file.write_text(text.replace("MERCHANTABILITY", "MERCHANTIBILITY", 1))
    return deb_problems(good, folder, "stripped, manual page, changelog and copyright of this version", change)


def lintian_warning(good, folder):
    def change(tree):
        control = tree / "DEBIAN/control"
        # A warning, not an error: description-synopsis-starts-with-article.
        control.write_text(control.read_text().replace("\nDescription: ", "\nDescription: A ", 1))
    return deb_problems(good, folder, "lintian reports no error or warning", change)


def program_that_only_prints_the_verdict(good, folder):
    script = b"#!/bin/sh\necho 'gefunden!'\n"
    return tar_problems(good, folder, "zorp runs the example",
                        lambda member, data: [(member, script if member.name.endswith("/bin/zorp") else data)])


def zip_text_with_line_feeds(good, folder):
    def change(name, data):
        return data.replace(b"\r\n", b"\n") if name.endswith("/README.txt") else data
    return zip_problems(good, folder, "README, manual, licence and example as Windows text", change)


def zip_text_with_one_bare_line_feed(good, folder):
    def change(name, data):
        return data.replace(b"\r\n", b"\n", 1) if name.endswith("/README.txt") else data
    return zip_problems(good, folder, "README, manual, licence and example as Windows text", change)


def zip_text_without_byte_order_mark(good, folder):
    def change(name, data):
        return data.removeprefix(b"\xef\xbb\xbf") if name.endswith("/README.txt") else data
    return zip_problems(good, folder, "README, manual, licence and example as Windows text", change)


def setuid_program(good, folder):
    def change(member, data):
        if member.name.endswith("/bin/zorp"):
            member.mode = 0o4755
        return [(member, data)]
    return tar_problems(good, folder, "modes of folders and files", change)


def top_folder_not_an_entry(good, folder):
    return tar_problems(good, folder, "every folder 0755, unpacked by a user's tar -p under the umask 077",
                        lambda member, data: [] if member.isdir() and member.name.rstrip("/") == good.tar_name
                        else [(member, data)])


def repacked_zip(good, folder, change):
    """A copy of the zip in folder, by its own name, each member's data
    passed through change(name, data)."""
    name = os.path.basename(good.zip)
    with zipfile.ZipFile(good.zip) as source, zipfile.ZipFile(os.path.join(folder, name), "w") as spoiled:
        for member in source.infolist():
            spoiled.writestr(member, change(member.filename, source.read(member)))
    with_checksum(os.path.join(folder, name))
    return str(folder)


def zip_problems(good, folder, label, change):
    wine = Wine(cache_entry(good.windows_folder, "ZORP_WINE"), cache_entry(good.windows_folder, "ZORP_WINESERVER"))
    return problems_of(zip_checks(repacked_zip(good, folder, change), good.release, wine), label)


def readme_line_after_a_prompt(good, folder):
    def change(name, data):
        if name.endswith("/README.txt"):
            assert b"\r\n    type result.txt\r\n" in data, "README.txt shows no line to spoil"
            data = data.replace(b"\r\n    type result.txt\r\n", b"\r\n    > type result.txt\r\n", 1)
        return data
    return zip_problems(good, folder, "the Command Prompt session of README.txt runs as shown, under wine's cmd", change)


def fixed_file_version_of_another_build(good, folder):
    with zipfile.ZipFile(good.zip) as archive:
        exe = archive.extract(f"zorp-{good.release.version}-win64/zorp.exe", folder)
    if pefile is None:
        return ["pefile is missing, so no version resource can be spoiled"]
    pe = pefile.PE(exe)
    pe.VS_FIXEDFILEINFO[0].FileVersionLS += 1
    spoiled = os.path.join(folder, "zorp.exe")
    pe.write(spoiled)
    pe.close()
    return version_resource_problems(spoiled, good.release)


@dataclass(frozen=True)
class Fault:
    name: str
    problems: object  # of the check, on a copy with the fault: a function of the good packages and a folder
    expected: str  # what the check must say, in part


FAULTS = [
    Fault("deb_version_of_another_build", version_past_the_release, "Version: "),
    Fault("manual_page_of_another_build", manual_page_past_the_release, "manual page heading: "),
    Fault("unstripped_program", unstripped_program, "is not stripped"),
    Fault("checksum_file_naming_a_path", checksum_naming_a_path, ".tar.gz.sha256: "),
    Fault("readme_mode_0755", executable("README"), "/README has mode 0755, expected 0644"),
    Fault("license_mode_0755", executable("LICENSE"), "/LICENSE has mode 0755, expected 0644"),
    Fault("stray_file", stray_file, "notes.txt"),
    Fault("fixed_file_version_of_another_build", fixed_file_version_of_another_build, "fixed file version: "),
    Fault("readme_session_showing_another_verdict", readme_session_with_another_verdict, "printed ['gefunden!']"),
    Fault("top_folder_not_an_entry", top_folder_not_an_entry, "unpacked as 0700, expected 0755"),
    Fault("deb_licence_of_another_text", licence_of_another_text, "licence text: "),
    Fault("deb_lintian_warning", lintian_warning, "W: zorp: "),
    Fault("program_that_only_prints_the_verdict", program_that_only_prints_the_verdict, "result file: "),
    Fault("zip_text_with_line_feeds", zip_text_with_line_feeds, "README.txt does not end every line with CR LF"),
    Fault("zip_text_with_one_bare_line_feed", zip_text_with_one_bare_line_feed,
          "README.txt does not end every line with CR LF"),
    Fault("zip_text_without_byte_order_mark", zip_text_without_byte_order_mark,
          "README.txt does not begin with a UTF-8 byte order mark"),
    Fault("setuid_program", setuid_program, "/bin/zorp has mode 4755, expected 0755"),
    Fault("zip_readme_line_after_a_prompt", readme_line_after_a_prompt, "shows a line after a prompt: '> type result.txt'"),
]


@pytest.mark.parametrize("fault", FAULTS, ids=[fault.name for fault in FAULTS])
def test_a_check_fails_on_a_package_with_its_fault(fault, good, tmp_path):
    problems = [problem for problem in fault.problems(good, tmp_path) if problem]
    assert any(fault.expected in problem for problem in problems), problems
