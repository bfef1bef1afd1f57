"""The console session of README.md, run as it stands there: each line
that starts with "$ " in its first console block is a command, and the
lines up to the next are what it prints. The commands run one after another
in one shell, in a new folder that holds the repository's examples/ and
build/, after cmake --workflow --preset example."""

import os
import re

import pytest

from . import sessions
from .release import SOURCE


def test_readme_session(tmp_path):
    readme = os.path.join(SOURCE, "README.md")
    with open(readme) as f:
        block = re.search(r"^```console\n(.*?)^```$", f.read(), re.S | re.M)
    commands = sessions.parse(block[1].splitlines() if block else [], "$ ")
    for name in ("examples", "build"):
        os.symlink(os.path.join(SOURCE, name), tmp_path / name)
    problems = sessions.problems("README.md", commands, *sessions.run_in_bash(commands, tmp_path))
    if problems:
        pytest.fail("\n".join(problems), pytrace=False)
