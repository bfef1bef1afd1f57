"""A test for each part of what a user receives and each build folder: the
install, and each package. A test runs every check of its part and fails
with each that failed."""

import pytest

from .release import deb_checks, install_checks, tar_checks, zip_checks


def hold(checks):
    failed = []
    for label, problems in checks:
        problems = [problem for problem in problems if problem]
        if problems:
            failed.append("\n    ".join([f"{label}:", *problems]))
    if failed:
        pytest.fail("\n".join(failed), pytrace=False)


def test_install(release):
    hold(install_checks(release))


def test_deb(linux, release):
    hold(deb_checks(linux, release))


def test_tar_gz(linux, release):
    hold(tar_checks(linux, release))


def test_zip(windows_folder, release, wine):
    hold(zip_checks(windows_folder, release, wine))
