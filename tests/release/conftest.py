"""The build folders that the release checks look at, as options, and the
parameters they give the tests: every build folder, the Linux packages of
each, and each folder of a Windows build."""

import glob
import os

import pytest

from .release import SOURCE, Wine, linux_packages, release_of, settings


def pytest_addoption(parser):
    group = parser.getgroup("zorp release", "the build folders whose install and packages are checked")
    group.addoption("--release", default=os.path.join(SOURCE, "build", "release"),
                    help="build folder of the release preset")
    group.addoption("--packages", nargs="+",
                    help="build folders of the package presets; each tells what it made and for which system"
                         " (all build/package* folders when not given)")


def package_folders(config):
    folders = config.option.packages or sorted(glob.glob(os.path.join(SOURCE, "build", "package*")))
    return [folder for folder in folders if os.path.exists(os.path.join(folder, "CPackConfig.cmake"))]


def is_windows(folder):
    return settings(os.path.join(folder, "CPackConfig.cmake")).get("CPACK_SYSTEM_NAME", "").startswith("win")


def cache_entry(folder, name):
    """A variable of a build folder's CMake cache."""
    with open(os.path.join(folder, "CMakeCache.txt")) as f:
        return next((line.split("=", 1)[1].strip() for line in f if line.startswith(name + ":")), None)


@pytest.fixture(scope="session")
def release(request):
    return release_of(request.config.option.release)


def folder_ids(folders):
    return [os.path.basename(folder.rstrip("/")) for folder in folders]


def pytest_generate_tests(metafunc):
    config = metafunc.config
    folders = package_folders(config)
    if "build_folder" in metafunc.fixturenames:
        every = [config.option.release, *folders]
        metafunc.parametrize("build_folder", every, ids=folder_ids(every))
    if "linux" in metafunc.fixturenames:
        linux = [linux_packages(folder, settings(os.path.join(folder, "CPackConfig.cmake")))
                 for folder in folders if not is_windows(folder)]
        metafunc.parametrize("linux", linux, ids=folder_ids([packages.folder for packages in linux]))
    if "windows_folder" in metafunc.fixturenames:
        windows = [folder for folder in folders if is_windows(folder)]
        metafunc.parametrize("windows_folder", windows, ids=folder_ids(windows))


@pytest.fixture
def wine(windows_folder):
    """The wine that the Windows build names, the one place that says which."""
    return Wine(cache_entry(windows_folder, "ZORP_WINE"), cache_entry(windows_folder, "ZORP_WINESERVER"))
