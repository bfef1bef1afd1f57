"""What a user receives, checked as a user would get it: zorp installed with
cmake --install --strip, and the packages of each build folder: the .deb
(unpacked with dpkg-deb, not installed), the .tar.gz and the .zip (its
zorp.exe run under wine). Each part is a generator of (what is checked, its
problems), which test_release.py turns into one test a part and folder.
Each is run on the bundled example; its files, their modes, metadata and
version are checked, the .deb by lintian too. The examples of the texts in
the packages are run as they stand: the .tar.gz's README in its unpacked
folder, the Command Prompt session of the zip's MANUAL.txt under wine's cmd.
zorp.exe's resources are read with Debian's python3-pefile."""

import contextlib
import gzip
import hashlib
import io
import os
import re
import shlex
import shutil
import subprocess
import tarfile
import tempfile
from dataclasses import dataclass, field
from xml.etree import ElementTree

from . import sessions

try:
    import pefile
except ImportError:
    pefile = None

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
EXAMPLE = os.path.join(SOURCE, "examples", "einkauf.txt")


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


def run_example(command, eol=b"\n", env=None, folder=None):
    """Runs zorp on the example as the README does, in a new folder with a
    copy of it, or in the folder given, which holds one; returns the
    problems."""
    if missing(command[-1]):
        return [missing(command[-1])]
    if folder is None:
        with tempfile.TemporaryDirectory(prefix="zorp-release-") as new_folder:
            shutil.copy(EXAMPLE, os.path.join(new_folder, "einkauf.txt"))
            return run_example(command, eol, env, new_folder)
    stdout_path = os.path.join(folder, "..", "zorp-stdout")
    # Output goes to a file: wine's services may hold a pipe open.
    with open(stdout_path, "wb") as stdout:
        status = subprocess.run([*command, "einkauf.txt", "result.txt", "Termin"], cwd=folder, env=env,
                                stdin=subprocess.DEVNULL, stdout=stdout, timeout=300).returncode
    with open(stdout_path, "rb") as f:
        printed = f.read()
    os.remove(stdout_path)
    result_path = os.path.join(folder, "result.txt")
    result = open(result_path, "rb").read() if os.path.exists(result_path) else None
    return [expect("exit status", status, 0), expect("stdout", printed, b"gefunden!" + eol),
            expect("result file", result, b"1" + eol)]


def mode_problems(members, program):
    """Every folder 0755, every file 0644, the program 0755, whatever the
    umask of whoever made the package. members: (path, tarfile member)."""
    problems = []
    for path, member in members:
        wanted = 0o755 if member.isdir() or path == program else 0o644
        if member.mode & 0o7777 != wanted:
            problems.append(f"{path} has mode {member.mode & 0o7777:04o}, expected {wanted:04o}")
    return problems


# A user without root's privileges, as whom an archive is unpacked.
NOBODY = ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"]


def unpacked_under_umask_problems(command, archive, as_user=False):
    """Unpacked by a user's own tool under the umask 077, every folder of an
    archive is 0755: a folder that the archive does not hold as an entry of
    its own would get what the umask leaves, 0700. as_user unpacks as a
    user without root's privileges, where the checks run as root."""
    with tempfile.TemporaryDirectory(prefix="zorp-umask-") as folder, open(archive, "rb") as bytes_of_archive:
        user = NOBODY if as_user and os.geteuid() == 0 else []
        if user:
            # The user writes the folder and reads the archive on standard
            # input, wherever the archive lies.
            os.chmod(folder, 0o777)
            unpack, stdin = shlex.join([*command, "-"]), bytes_of_archive
        else:
            unpack, stdin = shlex.join([*command, os.path.abspath(archive)]), subprocess.DEVNULL
        run = subprocess.run([*user, "bash", "-c", f"umask 077 && {unpack}"], cwd=folder, stdin=stdin,
                             capture_output=True, text=True)
        problems = [None if run.returncode == 0 else f"{command[0]} failed: {run.stderr.strip()}"]
        for root, names, _ in os.walk(folder):
            for name in names:
                path = os.path.join(root, name)
                mode = os.stat(path).st_mode & 0o7777
                if mode != 0o755:
                    problems.append(f"{os.path.relpath(path, folder)} unpacked as {mode:04o}, expected 0755")
        return problems


def stripped_elf(path):
    if missing(path):
        return missing(path)
    sections = subprocess.run(["readelf", "-S", "-W", path], capture_output=True, text=True).stdout
    return None if ".symtab" not in sections else f"{path} is not stripped"


def man_page_problems(path, version):
    if missing(path):
        return [missing(path)]
    with gzip.open(path, "rt") as f:
        heading = next((line for line in f if line.startswith(".TH ")), "")
    return [expect("manual page heading", heading.split('"')[3:4], [f"zorp {version}"])]


def settings(path):
    """The variables that CPackConfig.cmake sets, set(NAME "value") a line,
    as a dictionary."""
    found = {}
    with open(path) as f:
        for line in f:
            if m := re.match(r'set\((\w+) "(.*)"\)$', line.strip()):
                found[m[1]] = m[2]
    return found


@dataclass
class Release:
    """What the release build gave CPack: the version and the one-line
    summary that every package must carry."""
    folder: str
    version: str
    summary: str


def release_of(folder):
    cpack = settings(os.path.join(folder, "CPackConfig.cmake"))
    return Release(folder, cpack["CPACK_PACKAGE_VERSION"], cpack["CPACK_PACKAGE_DESCRIPTION_SUMMARY"])


def git(*args):
    return subprocess.run(["git", "-C", SOURCE, *args], capture_output=True, text=True).stdout.strip()


def install_checks(release):
    with tempfile.TemporaryDirectory(prefix="zorp-install-") as prefix:
        status = subprocess.run(["cmake", "--install", release.folder, "--strip", "--prefix", prefix],
                                stdout=subprocess.DEVNULL).returncode
        yield "cmake --install --strip", [expect("exit status", status, 0),
                                          expect("files", files_below(prefix), ["bin/zorp", "share/man/man1/zorp.1.gz"])]
        yield "zorp stripped, manual page of this version", [
            stripped_elf(os.path.join(prefix, "bin/zorp")),
            *man_page_problems(os.path.join(prefix, "share/man/man1/zorp.1.gz"), release.version)]
        yield "zorp runs the example", run_example([os.path.join(prefix, "bin/zorp")])
        yield ("the POSIX shell session of the manual page runs as shown, with the install on PATH",
               manual_page_session_problems(prefix))


def manual_page_session_problems(prefix):
    """The manual page's session in a POSIX shell, its lines after the
    prompt "$ " as the page renders, typed in a new folder with the
    install's bin first on PATH."""
    page = os.path.join(prefix, "share/man/man1/zorp.1.gz")
    if missing(page):
        return [missing(page)]
    with gzip.open(page) as f:
        rendered = subprocess.run(["groff", "-man", "-Tutf8", "-P-cbou"], input=f.read(), capture_output=True,
                                  check=True).stdout.decode()
    commands = sessions.indented_blocks(rendered, "$ ")
    env = {**os.environ, "PATH": os.path.join(prefix, "bin") + os.pathsep + os.environ["PATH"]}
    with tempfile.TemporaryDirectory(prefix="zorp-session-") as folder:
        return sessions.problems("the manual page", commands, *sessions.run_in_bash(commands, folder, env))


def deb_checks(linux, release):
    deb = os.path.join(linux.folder, f"zorp_{release.version}_{linux.deb_architecture}.deb")
    if not os.path.exists(deb):
        yield f"made", [f"{deb} is missing"]
        return

    yield (f"SHA-256 file", checksum_problems(deb))
    data = subprocess.run(["dpkg-deb", "--fsys-tarfile", deb], capture_output=True, check=True).stdout
    with tarfile.open(fileobj=io.BytesIO(data)) as tar:
        members = [(member.name.removeprefix("./").rstrip("/"), member) for member in tar.getmembers()]
    yield (f"modes of folders and files",
          mode_problems([m for m in members if m[0]], "usr/bin/zorp"))

    def field(name):
        return subprocess.run(["dpkg-deb", "-f", deb, name], capture_output=True, text=True).stdout.rstrip("\n")
    description = field("Description").split("\n")
    yield (f"metadata", [
        expect("Package", field("Package"), "zorp"),
        expect("Version", field("Version"), release.version),
        expect("Architecture", field("Architecture"), linux.deb_architecture),
        expect("Section", field("Section"), "utils"),
        expect("Priority", field("Priority"), "optional"),
        None if re.fullmatch(r"[^<>]+ <[^@<>\s]+@[^@<>\s]+>", field("Maintainer")) else
        f"Maintainer {field('Maintainer')!r} is not 'Name <address>'",
        expect("short description", description[0], release.summary),
        None if len(description) > 2 else "no long description",
    ])
    with tempfile.TemporaryDirectory(prefix="zorp-deb-") as folder:
        subprocess.run(["dpkg-deb", "-x", deb, folder], check=True)
        yield (f"files", [expect("files", files_below(folder), [
            "usr/bin/zorp", "usr/share/doc/zorp/changelog.gz", "usr/share/doc/zorp/copyright",
            "usr/share/lintian/overrides/zorp", "usr/share/man/man1/zorp.1.gz"])])
        changelog = text_of(os.path.join(folder, "usr/share/doc/zorp/changelog.gz"), gzip.open)
        copyright_text = text_of(os.path.join(folder, "usr/share/doc/zorp/copyright"))
        yield (f"stripped, manual page, changelog and copyright of this version", [
            stripped_elf(os.path.join(folder, "usr/bin/zorp")),
            *man_page_problems(os.path.join(folder, "usr/share/man/man1/zorp.1.gz"), release.version),
            "changelog.gz is missing" if changelog is None else
            expect("changelog", changelog.split("\n")[0], f"zorp ({release.version}) unstable; urgency=medium"),
            *copyright_problems(copyright_text),
        ])
        yield (f"zorp runs the example", run_example([*linux.launcher, os.path.join(folder, "usr/bin/zorp")]))
    lintian = subprocess.run(["lintian", "--fail-on", "error,warning", deb], capture_output=True, text=True)
    complaints = [line for line in lintian.stdout.splitlines() if re.match(r"[EW]: ", line)]
    yield (f"lintian reports no error or warning",
          [expect("lintian exit status", lintian.returncode, 0), *complaints])


def checksum_problems(package):
    """The SHA-256 file beside a package, in the form sha256sum -c reads,
    agrees with the package."""
    listed = text_of(package + ".sha256")
    if listed is None:
        return [f"{os.path.basename(package)}.sha256 is missing"]
    with open(package, "rb") as f:
        digest = hashlib.sha256(f.read()).hexdigest()
    return [expect(f"{os.path.basename(package)}.sha256", listed, f"{digest}  {os.path.basename(package)}\n")]


def copyright_problems(text):
    """Debian's machine-readable format: a header paragraph that names the
    format, and one for all files under the Expat licence, whose text is
    that of LICENSE below its copyright line."""
    if text is None:
        return ["copyright is missing"]
    paragraphs = [paragraph.split("\n") for paragraph in text.rstrip("\n").split("\n\n")]
    if len(paragraphs) != 2:
        return [f"copyright has {len(paragraphs)} paragraphs, expected a header and one for the files"]
    header, files = paragraphs
    with open(os.path.join(SOURCE, "LICENSE")) as f:
        _, copyright_line, licence = f.read().split("\n\n", 2)
    holders = copyright_line.removeprefix("Copyright (c) ")
    body = "\n".join("" if line == " ." else line[1:] for line in files[3:])
    return [
        expect("Format", header[0], "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"),
        expect("files paragraph", files[:3], ["Files: *", f"Copyright: {holders}", "License: Expat"]),
        expect("licence text", body, licence.rstrip("\n")),
    ]


@contextlib.contextmanager
def unpacked(archive, top, files):
    """Unpacks an archive into a new folder; gives the folder top in it, and
    the problems of its files, which must be exactly the files named, below
    that one folder."""
    with tempfile.TemporaryDirectory(prefix="zorp-unpacked-") as folder:
        shutil.unpack_archive(archive, folder)
        yield os.path.join(folder, top), [expect("files", files_below(folder), sorted(f"{top}/{path}" for path in files))]


def tar_checks(linux, release):
    name = f"zorp-{release.version}-linux-{linux.processor}"
    archive = os.path.join(linux.folder, name + ".tar.gz")
    if not os.path.exists(archive):
        yield f"made", [f"{archive} is missing"]
        return
    yield (f"SHA-256 file", checksum_problems(archive))
    with tarfile.open(archive) as tar:
        yield (f"modes of folders and files",
              mode_problems([(member.name.rstrip("/"), member) for member in tar.getmembers()], f"{name}/bin/zorp"))
    # GNU tar keeps the modes of an archive for root, and for another user
    # when told to (-p); without it, it takes the user's umask off them.
    if os.geteuid() == 0:
        yield ("every folder 0755, unpacked by root's tar under the umask 077",
               unpacked_under_umask_problems(["tar", "-xzf"], archive))
    yield ("every folder 0755, unpacked by a user's tar -p under the umask 077",
           unpacked_under_umask_problems(["tar", "-xpzf"], archive, as_user=True))
    with unpacked(archive, name, ["bin/zorp", "share/man/man1/zorp.1.gz", "README", "LICENSE", "einkauf.txt"]) as (
            top, file_problems):
        yield "files", file_problems
        yield (f"zorp stripped, manual page of this version",
              [stripped_elf(os.path.join(top, "bin/zorp")),
               *man_page_problems(os.path.join(top, "share/man/man1/zorp.1.gz"), release.version)])
        yield (f"zorp runs the example", run_example([*linux.launcher, os.path.join(top, "bin/zorp")]))
        yield (f"the session of its README runs as shown, in the unpacked folder",
              readme_session_problems(top, linux.launcher))


def readme_session_problems(top, launcher):
    """The README's commands, typed in the unpacked folder: its bin/zorp is
    run through the emulator where the package is for another processor."""
    readme = text_of(os.path.join(top, "README"))
    if readme is None:
        return ["README is missing"]
    commands = [([command.replace("bin/zorp", " ".join([*launcher, "bin/zorp"])) for command in step], expected)
                for step, expected in sessions.indented_blocks(readme, "$ ")]
    with tempfile.TemporaryDirectory(prefix="zorp-session-") as folder:
        shutil.copytree(top, folder, dirs_exist_ok=True)
        return sessions.problems("README", commands, *sessions.run_in_bash(commands, folder))


def zip_checks(folder, release, wine):
    name = f"zorp-{release.version}-win64"
    archive = os.path.join(folder, name + ".zip")
    if not os.path.exists(archive):
        yield "made", [f"{archive} is missing"]
        return
    yield ("SHA-256 file", checksum_problems(archive))
    yield ("every folder 0755, unpacked by unzip under the umask 077",
           unpacked_under_umask_problems(["unzip", "-q"], archive))
    texts = ["README.txt", "MANUAL.txt", "LICENSE.txt", "einkauf.txt"]
    with unpacked(archive, name, ["zorp.exe", *texts]) as (top, file_problems):
        yield "files", file_problems
        yield ("README.txt tells how to check the zip against its SHA-256 file",
              checksum_command_problems(top, archive))
        problems = []
        for text in texts:
            content = text_of(os.path.join(top, text), lambda path, _: open(path, "rb"))
            if content is None:
                problems.append(f"{text} is missing")
            elif content.count(b"\n") != content.count(b"\r\n") or not content:
                problems.append(f"{text} does not end every line with CR LF")
            elif not content.startswith(b"\xef\xbb\xbf"):
                problems.append(f"{text} does not begin with a UTF-8 byte order mark")
        yield ("README, manual, licence and example as Windows text", problems)
        yield ("a README for Windows users and the manual of this version",
              windows_text_problems(top, release))
        yield ("zorp.exe version resource", version_resource_problems(os.path.join(top, "zorp.exe"), release))
        yield ("zorp.exe manifest", manifest_problems(os.path.join(top, "zorp.exe")))
        with wine_prefix(wine) as env:
            yield ("zorp.exe runs the example in the unpacked folder under wine",
                  run_example([wine.wine, os.path.join(top, "zorp.exe")], eol=b"\r\n", env=env, folder=top))
            for text in ("README.txt", "MANUAL.txt"):
                yield (f"the Command Prompt session of {text} runs as shown, under wine's cmd",
                      command_prompt_session_problems(top, text, env, wine))


def checksum_command_problems(top, archive):
    """README.txt gives the commands of both shells for the zip by its own
    name, and the first word of the SHA-256 file is the digest that they
    print: certutil in lower case, Get-FileHash in upper, which PowerShell's
    -eq takes alike."""
    readme = text_of(os.path.join(top, "README.txt")) or ""
    name = os.path.basename(archive)
    with open(archive, "rb") as f:
        digest = hashlib.sha256(f.read()).hexdigest()
    commands = (f"(Get-FileHash {name}).Hash -eq (Get-Content {name}.sha256).Split(' ')[0]",
                f"certutil -hashfile {name} SHA256")
    return [*[None if command in readme else f"README.txt does not show {command}" for command in commands],
            expect("the first word of the SHA-256 file", (text_of(archive + ".sha256") or "").split(" ")[0], digest)]


def command_prompt_session_problems(top, text, env, wine):
    """The Command Prompt session of one of the zip's texts, the lines it
    shows to type, pasted as printed, run as a batch file in a copy of the
    unpacked folder. PowerShell's lines are not run: wine has none."""
    content = text_of(os.path.join(top, text), lambda path, _: open(path, encoding="utf-8-sig"))
    if content is None:
        return [f"{text} is missing"]
    # A prompt pasted with the line after it is a redirection: "> x" and
    # "C:\\data> x" would each truncate a file.
    prompted = [f"{text} shows a line after a prompt: {line.strip()!r}" for line in content.splitlines()
                if re.match(r"\s*(>|[A-Za-z]:\\[^>\s]*>)\s*\S", line)]
    commands = sessions.lines_and_what_they_print(content)
    with tempfile.TemporaryDirectory(prefix="zorp-session-") as folder:
        shutil.copytree(top, folder, dirs_exist_ok=True)
        return prompted + sessions.problems(text, commands, *sessions.run_in_cmd(commands, folder, wine.wine, env))


def windows_text_problems(top, release):
    """README.txt speaks to a Windows user, not to the developers: the
    example as it runs in the unpacked folder, from either shell, how each
    shell shows the exit status, and where the manual and the licence are.
    MANUAL.txt is the manual page of this version, as plain text."""
    readme = text_of(os.path.join(top, "README.txt")) or ""
    manual = text_of(os.path.join(top, "MANUAL.txt")) or ""
    return [
        None if "MANUAL.txt" in readme and "LICENSE.txt" in readme else
        "README.txt does not tell where the manual and the licence are",
        *[None if text in readme else f"README.txt does not show {text}"
          for text in (r".\zorp.exe einkauf.txt result.txt Termin", "%ERRORLEVEL%", "$LASTEXITCODE")],
        *[None if text in manual else f"MANUAL.txt does not show {text}" for text in ("%ERRORLEVEL%", "$LASTEXITCODE")],
        None if not re.search(r"cmake|apt-get|```", readme) else "README.txt is the developers' README",
        None if f"zorp {release.version}" in manual and "EXIT STATUS" in manual else
        f"MANUAL.txt is not the manual of zorp {release.version}",
        None if "\b" not in manual and "\x1b" not in manual else "MANUAL.txt holds terminal control codes",
    ]


NO_PEFILE = "the module pefile is missing (Debian's python3-pefile), so zorp.exe's resources cannot be read"


def version_resource_problems(exe, release):
    if missing(exe):
        return [missing(exe)]
    if pefile is None:
        return [NO_PEFILE]
    pe = pefile.PE(exe)
    strings = {}
    for info in getattr(pe, "FileInfo", [[]])[0]:
        if info.Key == b"StringFileInfo":
            for table in info.StringTable:
                strings.update({k.decode(): v.decode() for k, v in table.entries.items()})
    if not hasattr(pe, "VS_FIXEDFILEINFO"):
        return [f"{exe} has no version resource"]
    # A build past a version counts the commits since it in the fourth number.
    released, _, past = release.version.partition("+")
    major, minor, patch = (int(part) for part in released.split("."))
    since = int(past.split(".")[0]) if past[:1].isdigit() else 0
    fixed = pe.VS_FIXEDFILEINFO[0]
    return [
        expect("FileDescription", strings.get("FileDescription"), release.summary),
        expect("FileVersion", strings.get("FileVersion"), release.version),
        expect("ProductVersion", strings.get("ProductVersion"), release.version),
        expect("ProductName", strings.get("ProductName"), "zorp"),
        None if strings.get("LegalCopyright", "").startswith("Copyright") else "no LegalCopyright",
        expect("fixed file version", (fixed.FileVersionMS, fixed.FileVersionLS),
               ((major << 16) | minor, (patch << 16) | since)),
    ] + [stripped_exe(pe, exe)]


MANIFEST_RESOURCE = 24  # RT_MANIFEST; the one a program carries has the id 1
WINDOWS_10 = "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"


def manifest_problems(exe):
    """zorp.exe takes long paths, names the Windows versions it was made
    for up to Windows 10 and 11, runs with the rights of whoever starts it,
    and keeps the system's ANSI code page."""
    if missing(exe):
        return [missing(exe)]
    if pefile is None:
        return [NO_PEFILE]
    pe = pefile.PE(exe)
    kinds = pe.DIRECTORY_ENTRY_RESOURCE.entries if hasattr(pe, "DIRECTORY_ENTRY_RESOURCE") else []
    found = [entry for kind in kinds if kind.id == MANIFEST_RESOURCE for entry in kind.directory.entries if entry.id == 1]
    if not found:
        return [f"{exe} has no manifest"]
    data = found[0].directory.entries[0].data.struct
    root = ElementTree.fromstring(pe.get_data(data.OffsetToData, data.Size))
    def texts(name):
        return [element.text for element in root.iter() if element.tag.endswith("}" + name)]
    def attributes(name, attribute):
        return [element.get(attribute) for element in root.iter() if element.tag.endswith("}" + name)]
    return [
        expect("longPathAware", texts("longPathAware"), ["true"]),
        None if WINDOWS_10 in attributes("supportedOS", "Id") else "the manifest does not name Windows 10 and 11",
        expect("requestedExecutionLevel", attributes("requestedExecutionLevel", "level"), ["asInvoker"]),
        expect("activeCodePage", texts("activeCodePage"), []),
    ]


def stripped_exe(pe, exe):
    return None if pe.FILE_HEADER.PointerToSymbolTable == 0 else f"{exe} is not stripped"


@dataclass
class Wine:
    """The wine that runs zorp.exe, and its server."""
    wine: str
    wineserver: str


@contextlib.contextmanager
def wine_prefix(wine):
    """A new wine prefix for the checks of the zip; gives its environment."""
    with tempfile.TemporaryDirectory(prefix="zorp-wine-") as prefix:
        env = {**os.environ, "WINEPREFIX": prefix, "WINEDEBUG": "-all"}
        quiet = {"stdin": subprocess.DEVNULL, "stdout": subprocess.DEVNULL, "stderr": subprocess.DEVNULL}
        subprocess.run([wine.wine, "wineboot", "-i"], env=env, **quiet)
        subprocess.run([wine.wineserver, "-w"], env=env, **quiet)
        try:
            yield env
        finally:
            subprocess.run([wine.wineserver, "-k"], env=env, **quiet)


@dataclass
class LinuxPackages:
    """Where the packages for one processor are, and how to run its zorp here."""
    folder: str
    deb_architecture: str
    processor: str
    launcher: list = field(default_factory=list)


def linux_packages(folder, cpack):
    """The Linux packages a build folder made: Debian's name of their
    architecture as the toolchain gave it or dpkg tells it, the processor in
    the archive's name, and the emulator that runs their zorp here."""
    architecture = cpack.get("CPACK_DEBIAN_PACKAGE_ARCHITECTURE") or subprocess.run(
        ["dpkg", "--print-architecture"], capture_output=True, text=True, check=True).stdout.strip()
    processor = cpack["CPACK_PACKAGE_FILE_NAME"].rsplit("-linux-", 1)[1]
    emulator = cpack.get("CPACK_ZORP_EMULATOR", "")
    return LinuxPackages(folder, architecture, processor, emulator.split(";") if emulator else [])
