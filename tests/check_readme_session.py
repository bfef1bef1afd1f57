#!/usr/bin/env python3
"""Runs the console session of a README as it stands there and compares what
each command prints, line for line, with the lines below it. The session is
the first ```console block; each line that starts with "$ " is a command,
and the lines up to the next one are its output. The commands run one after
another in one shell, in a new folder that holds the repository's examples/
and build/.

  check_readme_session.py README.md"""

import os
import re
import sys
import tempfile

import sessions


def main():
    readme = sys.argv[1]
    source = os.path.dirname(os.path.abspath(readme))
    with open(readme) as f:
        block = re.search(r"^```console\n(.*?)^```$", f.read(), re.S | re.M)
    commands = sessions.parse(block[1].splitlines() if block else [], "$ ")
    with tempfile.TemporaryDirectory(prefix="zorp-readme-") as folder:
        for name in ("examples", "build"):
            os.symlink(os.path.join(source, name), os.path.join(folder, name))
        outputs, stderr = sessions.run_in_bash(commands, folder)
    problems = sessions.problems(readme, commands, outputs, stderr)
    for problem in problems:
        print(f"FAIL {problem}")
    print(f"{len(commands) - len(problems)} passed, {len(problems)} failed")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
