"""The options of the command-line tests of tests/cli, here at the top so
that pytest knows them however it is started: with no arguments, as pytest
at the top runs them, or with a test, as CTest does."""


def pytest_addoption(parser):
    group = parser.getgroup("zorp", "the zorp binary under test and how it is run")
    group.addoption("--zorp", help="the binary under test; build/test/zorp, of the test preset, when not given")
    group.addoption("--launcher", nargs="*", help="runs the binary, e.g. an emulator")
    group.addoption("--platform", choices=["linux", "windows", "windows-native"],
                    help="what zorp is built for and how it runs: Linux, zorp.exe under wine, on Windows itself;"
                    " where not given, as zorp's build says beside it (zorp-tests.json), or Linux")
    group.addoption("--case-timeout", type=float, default=60,
                    help="seconds one run of a program may take before it and all it started are killed")
    group.addoption("--wineprefix", help="the wine prefix zorp.exe runs in; its wineserver opens the files")
    group.addoption("--cpu-emulator", action="store_true",
                    help="the launcher emulates another processor (qemu-user), and its own memory is the process's")
    group.addoption("--helpers", help="the folder of the Windows programs that the tests bring")
    group.addoption("--locales", help="the folder of the locales that name wine's code pages")
