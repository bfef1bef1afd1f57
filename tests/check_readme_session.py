#!/usr/bin/env python3
"""Runs the console session of a README as it stands there and compares what
each command prints, byte for byte, with the lines below it. The session is
the first ```console block; each line that starts with "$ " is a command,
and the lines up to the next one are its output. The commands run one after
another in one shell, in a new folder that holds the repository's examples/
and build/, so that "echo $?" sees the command before it.

  check_readme_session.py README.md"""

import os
import re
import subprocess
import sys
import tempfile

MARK = "::zorp-readme-session::"


def session(readme):
    with open(readme) as f:
        block = re.search(r"^```console\n(.*?)^```$", f.read(), re.S | re.M)
    if not block:
        sys.exit(f"{readme} has no console session")
    commands = []
    for line in block[1].splitlines():
        if line.startswith("$ "):
            commands.append((line[2:], []))
        elif commands:
            commands[-1][1].append(line)
    return commands


def main():
    readme = sys.argv[1]
    source = os.path.dirname(os.path.abspath(readme))
    commands = session(readme)
    # After each command, a mark; the status is kept across it for echo $?.
    script = "".join(f"{command}\ns=$?; echo '{MARK}'; (exit $s)\n" for command, _ in commands)
    with tempfile.TemporaryDirectory(prefix="zorp-readme-") as folder:
        for name in ("examples", "build"):
            os.symlink(os.path.join(source, name), os.path.join(folder, name))
        run = subprocess.run(["bash", "-c", script], cwd=folder, stdin=subprocess.DEVNULL,
                             capture_output=True, text=True)
    outputs = run.stdout.split(MARK + "\n")[:-1]
    failed = 0
    for (command, expected), output in zip(commands, outputs):
        if output.splitlines() != expected:
            failed += 1
            print(f"FAIL $ {command}\n     printed  {output.splitlines()!r}\n     expected {expected!r}")
        else:
            print(f"ok   $ {command}")
    if len(outputs) != len(commands) or run.stderr:
        failed += 1
        print(f"FAIL the session: {len(outputs)} of {len(commands)} commands ran; stderr {run.stderr!r}")
    print(f"{len(commands) - failed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
