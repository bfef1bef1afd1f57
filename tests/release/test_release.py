"""A test for each part of what a user receives and each build folder: the
version that every build carries, the install, and each package. A test
runs every check of its part and fails with each that failed."""

import os
import shutil
import subprocess

import pytest

from .release import SOURCE, deb_checks, install_checks, settings, tar_checks, version_of_checkout, zip_checks


def hold(checks):
    failed = []
    for label, problems in checks:
        problems = [problem for problem in problems if problem]
        if problems:
            failed.append("\n    ".join([f"{label}:", *problems]))
    if failed:
        pytest.fail("\n".join(failed), pytrace=False)


def test_version(build_folder):
    """Every build tells what it is: the version of the checkout, as its
    history gives it."""
    version = settings(os.path.join(build_folder, "CPackConfig.cmake"))["CPACK_PACKAGE_VERSION"]
    assert version == version_of_checkout()


def newer(version, than):
    return subprocess.run(["dpkg", "--compare-versions", version, "gt", than]).returncode == 0


def test_a_source_without_history_sorts_below_every_counted_build(tmp_path):
    """A source without its history, such as the checkout's files copied
    elsewhere, says so in its version, and Debian orders that version after
    its release and before every build that counts its commits since the
    release, as V+N.gCOMMIT, so that an upgrade never takes it for the
    newer."""
    source, build = tmp_path / "source", tmp_path / "build"
    tracked = subprocess.run(["git", "-C", SOURCE, "ls-files", "-z"], capture_output=True, check=True).stdout
    for name in filter(None, tracked.decode().split("\0")):
        if os.path.isfile(os.path.join(SOURCE, name)):
            os.makedirs(os.path.dirname(source / name), exist_ok=True)
            shutil.copy2(os.path.join(SOURCE, name), source / name)
    subprocess.run(["cmake", "-S", str(source), "-B", str(build), "-G", "Ninja"], capture_output=True, check=True)
    version = settings(str(build / "CPackConfig.cmake"))["CPACK_PACKAGE_VERSION"]
    released = version.split("+")[0]
    assert "unknown" in version
    assert newer(version, released)
    for counted in (f"{released}+1.g0000000", f"{released}+99.gabc1234", f"{released}+1000.gfffffff"):
        assert newer(counted, version), f"{version} sorts above {counted}"


def test_install(release):
    hold(install_checks(release))


def test_deb(linux, release):
    hold(deb_checks(linux, release))


def test_tar_gz(linux, release):
    hold(tar_checks(linux, release))


def test_zip(windows_folder, release, wine):
    hold(zip_checks(windows_folder, release, wine))
