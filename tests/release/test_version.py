"""The version that a build carries, held to a rule stated here rather
than found as the build finds it: the commit that dated the newest entry
of CHANGELOG.md builds as that version, V; a commit N commits later as
V+N.gCOMMIT, COMMIT the abbreviation of its name that git gives with
--short=7; a source without that history, copied, exported or inside
another repository, as V+~unknown, which Debian orders after V and before
every V+N.gCOMMIT. The histories are made here, in a clone of the
checkout's HEAD, so that the version, the count and the date are known
before a build tells them."""

import os
import re
import shutil
import subprocess
from pathlib import Path

import pytest

from .release import SOURCE, git, settings
from .releasing import cloned, git_in, prepare_release

VERSION = "9.9.9"
# A leap day: the build counts the days of a year from March, so that one
# comes last.
DATE, DEBIAN_DATE = "2028-02-29", "Tue, 29 Feb 2028 00:00:00 +0000"


def configured(source, build):
    """source configured in build, west of Greenwich, where the day of a
    time stamp in local time is the day before the same one's in UTC."""
    subprocess.run(["cmake", "-S", str(source), "-B", str(build), "-G", "Ninja"], check=True, capture_output=True,
                   env={**os.environ, "TZ": "America/Los_Angeles"})
    return build


def version_of(build):
    return settings(str(build / "CPackConfig.cmake"))["CPACK_PACKAGE_VERSION"]


def newer(version, than):
    return subprocess.run(["dpkg", "--compare-versions", version, "gt", than]).returncode == 0


@pytest.fixture
def released(tmp_path):
    """A clone of the checkout whose last commit dates version 9.9.9, as
    RELEASING.md prepares a release. The commit before wrote the heading
    with another date, as a maintainer may before the day of the release:
    that commit is not the version."""
    clone = cloned(tmp_path / "zorp")
    prepare_release(clone, VERSION, "2028-02-27", tag=False)
    changelog = clone / "CHANGELOG.md"
    changelog.write_text(changelog.read_text().replace(f"## {VERSION} - 2028-02-27\n", f"## {VERSION} - {DATE}\n"))
    git_in(clone, "commit", "-q", "-am", f"Version {VERSION}, dated the day of its release")
    return clone


def test_a_build_names_the_commit_it_is_built_from(released, tmp_path):
    build = configured(released, tmp_path / "build")
    assert version_of(build) == VERSION
    debian_changelog = (build / "debian" / "changelog").read_text()
    assert debian_changelog.rstrip("\n").endswith(f"  {DEBIAN_DATE}"), "the .deb's date is not the version's"
    for count, new_commits in ((2, 2), (3, 1)):
        for _ in range(new_commits):
            git_in(released, "commit", "-q", "--allow-empty", "-m", "A commit after the release")
        # Built again, not configured: the build sees that the checkout moved.
        subprocess.run(["cmake", "--build", str(build), "--target", "zorp"], check=True, capture_output=True)
        commit = git_in(released, "rev-parse", "--short=7", "HEAD")
        assert version_of(build) == f"{VERSION}+{count}.g{commit}"


def copied(clone, source):
    """The files of the checkout, copied elsewhere."""
    for name in git_in(clone, "ls-files", "-z").split("\0"):
        if name and os.path.isfile(clone / name):
            os.makedirs(os.path.dirname(source / name), exist_ok=True)
            shutil.copy2(clone / name, source / name)
    return source


def exported(clone, source):
    """The checkout as git archive exports it."""
    source.mkdir()
    archive = subprocess.run(["git", "-C", str(clone), "archive", "HEAD"], check=True, capture_output=True).stdout
    subprocess.run(["tar", "-x", "-C", str(source)], input=archive, check=True)
    return source


def inside_another_repository(clone, source):
    """The files of the checkout committed into a repository of their user's,
    in a folder of it, whose history knows nothing of zorp's."""
    copied(clone, source / "vendor" / "zorp")
    git_in(source, "init", "-q")
    git_in(source, "add", "-A")
    git_in(source, "commit", "-q", "-m", "zorp's sources, as they came")
    return source / "vendor" / "zorp"


@pytest.mark.parametrize("make_source", [copied, exported, inside_another_repository],
                         ids=["copied", "exported", "inside_another_repository"])
def test_a_source_without_its_history_says_so(released, tmp_path, make_source):
    version = version_of(configured(make_source(released, tmp_path / "source"), tmp_path / "build"))
    assert version == f"{VERSION}+~unknown"
    assert newer(version, VERSION)
    for counted in (f"{VERSION}+1.g0000000", f"{VERSION}+99.gabc1234", f"{VERSION}+1000.gfffffff"):
        assert newer(counted, version), f"{version} sorts above {counted}"


def test_every_build_folder_names_the_checkouts_commit(build_folder, release):
    """Each build folder carries the release build's version, which names the
    checkout's HEAD past the version; the count is held to its rule above."""
    version = version_of(Path(build_folder))
    assert version == release.version
    with open(os.path.join(SOURCE, "CMakeLists.txt")) as f:
        released_version = re.search(r"project\(zorp VERSION ([0-9.]+)", f.read())[1]
    head = git("rev-parse", "--short=7", "HEAD")
    assert re.fullmatch(rf"{re.escape(released_version)}(\+[0-9]+\.g{head})?", version), version


