#!/usr/bin/env python3
"""The hosted workflows of .github/workflows, checked as far as this
machine reaches: actionlint finds nothing in them, and finds each fault
planted in a copy of ci.yml (an unknown key, an expression that does not
parse, a job that needs one that does not exist, a runner that does not
exist); and the linux job runs .ci/run, the script CI runs here, and
nothing else of its own. Exits 1 with what failed.
  check_workflows.py ACTIONLINT SOURCE"""

import re
import subprocess
import sys
import tempfile
from pathlib import Path

actionlint, source = sys.argv[1], Path(sys.argv[2])
workflows = source / ".github" / "workflows"


def lint(folder):
    run = subprocess.run([actionlint, str(folder / "*.yml")], capture_output=True, text=True)
    return run.returncode, run.stdout + run.stderr


# Each: a line of ci.yml, the line that replaces it, and what actionlint
# must say of the copy.
FAULTS = {
    "unknown_key": ("    timeout-minutes: 150\n", "    timeout-minute: 150\n", 'unexpected key "timeout-minute"'),
    "bad_expression": ("        if: always()\n", "        if: ${{ always() == }}\n", "[ expression ]"),
    "needs_no_such_job": ("    needs: linux\n", "    needs: linux-job\n", 'needs job "linux-job" which does not exist'),
    "unknown_runner": ("    runs-on: ubuntu-24.04\n", "    runs-on: ubuntu-2404\n", 'label "ubuntu-2404" is unknown'),
}


def problems():
    found = []
    status, output = lint(workflows)
    if status != 0:
        found.append(f"actionlint finds faults in {workflows}:\n{output}")
    ci = (workflows / "ci.yml").read_text()
    for name, (line, planted, said) in FAULTS.items():
        if line not in ci:
            found.append(f"{name}: ci.yml has no line {line!r} to spoil")
            continue
        with tempfile.TemporaryDirectory(prefix="zorp-workflows-") as folder:
            (Path(folder) / "ci.yml").write_text(ci.replace(line, planted, 1))
            status, output = lint(Path(folder))
        if status == 0 or said not in output:
            found.append(f"{name}: actionlint gave status {status} and did not say {said!r}:\n{output}")
    # The run steps of the linux job, in order: git for the checkout, and
    # .ci/run.
    linux = re.search(r"^  linux:\n(.*?)(?=^  \S|\Z)", ci, re.M | re.S)
    runs = re.findall(r"^        run: (.*)$", linux[1], re.M) if linux else []
    if runs[-1:] != ["bash .ci/run"] or len(runs) != 2:
        found.append(f"the linux job runs {runs}, where it is to run .ci/run after installing git")
    return found


if __name__ == "__main__":
    found = problems()
    print("\n".join(found) or "the workflows pass actionlint, which finds each planted fault")
    sys.exit(1 if found else 0)
