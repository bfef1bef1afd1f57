#!/usr/bin/env python3
"""The hosted workflows of .github/workflows, checked as far as this
machine reaches: actionlint finds nothing in them, and finds each fault
planted in a copy of ci.yml (an unknown key, an expression that does not
parse, a job that needs one that does not exist, a runner that does not
exist); each Linux job in a container runs its workflows, those it names
to .ci/install-packages and then to .ci/job, after installing git and
trusting the checkout, and nothing else of its own, and every workflow
this host runs is run by one job of ci.yml, and by one alone; the job of
README's setup lines runs their script; a Windows job takes the zip from
the job that makes it whatever became of that job's checks; and a release
publishes only after the Windows suite ran on its zip. Exits 1 with what
failed.
  check_workflows.py ACTIONLINT SOURCE"""

import re
import subprocess
import sys
import tempfile
from pathlib import Path

import yaml


def lint(actionlint, folder):
    run = subprocess.run([actionlint, str(folder / "*.yml")], capture_output=True, text=True)
    return run.returncode, run.stdout + run.stderr


# Each: a line of ci.yml, the line that replaces it, and what actionlint
# must say of the copy.
FAULTS = {
    "unknown_key": ("    timeout-minutes: 120\n", "    timeout-minute: 120\n", 'unexpected key "timeout-minute"'),
    "bad_expression": ("        if: always()\n", "        if: ${{ always() == }}\n", "[ expression ]"),
    "needs_no_such_job": ("    needs: packages\n", "    needs: package-job\n",
                          'needs job "package-job" which does not exist'),
    "unknown_runner": ("    runs-on: ubuntu-24.04\n", "    runs-on: ubuntu-2404\n", 'label "ubuntu-2404" is unknown'),
}

INSTALL_GIT = "apt-get update -q && apt-get install -y -q git"
TRUST = 'git config --global --add safe.directory "$GITHUB_WORKSPACE"'
RUN_WORKFLOWS = re.compile(r"^bash \.ci/install-packages ((?:[\w-]+ ?)+) && bash \.ci/job ((?:[\w-]+ ?)+)$")
SETUP_LINES = ["sudo apt-get update -q && sudo apt-get install -y -q debootstrap debian-archive-keyring",
               "bash tests/release/check_setup_lines.sh"]


def lint_problems(actionlint, workflows):
    found = []
    status, output = lint(actionlint, workflows)
    if status != 0:
        found.append(f"actionlint finds faults in {workflows}:\n{output}")
    ci = (workflows / "ci.yml").read_text()
    for name, (line, planted, said) in FAULTS.items():
        if line not in ci:
            found.append(f"{name}: ci.yml has no line {line!r} to spoil")
            continue
        with tempfile.TemporaryDirectory(prefix="zorp-workflows-") as folder:
            (Path(folder) / "ci.yml").write_text(ci.replace(line, planted, 1))
            status, output = lint(actionlint, Path(folder))
        if status == 0 or said not in output:
            found.append(f"{name}: actionlint gave status {status} and did not say {said!r}:\n{output}")
    return found


def runs(job):
    """The job's run steps, each as one line."""
    return [" ".join(str(step["run"]).split()) for step in job["steps"] if "run" in step]


def container_job_problems(name, job, before):
    """The workflows a Linux job in a container runs, each of its matrix
    combinations once, or a problem."""
    steps = runs(job)
    if steps[:2] != [INSTALL_GIT, TRUST] or steps[2:-1] != before:
        return [], [f"{name} runs {steps}, where it is to install git, trust the checkout{', ' if before else ''}"
                    f"{', '.join(before)} and then run its workflows"]
    combinations = (job.get("strategy") or {}).get("matrix", {}).get("include") or [{}]
    ran, problems = [], []
    for combination in combinations:
        line = re.sub(r"\$\{\{\s*matrix\.(\w+)\s*\}\}", lambda m: str(combination.get(m[1], "")), steps[-1])
        match = RUN_WORKFLOWS.match(line)
        if not match or match[1].split() != match[2].split():
            problems.append(f"{name} runs {line!r}, where it is to install the packages of its workflows"
                            " and run the same workflows with .ci/job")
            continue
        ran += match[1].split()
    return ran, problems


def job_problems(workflows, host_workflows):
    ci = yaml.safe_load((workflows / "ci.yml").read_text())["jobs"]
    release = yaml.safe_load((workflows / "release.yml").read_text())["jobs"]
    found, ran = [], []
    for name, job in ci.items():
        if "container" in job:
            workflows_run, problems = container_job_problems(f"ci.yml {name}", job, [])
            ran += workflows_run
            found += problems
    for workflow in sorted(set(ran)):
        if ran.count(workflow) > 1:
            found.append(f"ci.yml runs the workflow {workflow} {ran.count(workflow)} times")
    if sorted(set(ran)) != sorted(host_workflows):
        found.append(f"ci.yml runs the workflows {sorted(set(ran))}, where this host runs {sorted(host_workflows)}")
    setup = ci.get("setup-lines", {})
    if "container" in setup or runs(setup) != SETUP_LINES:
        found.append(f"ci.yml setup-lines runs {runs(setup)} in {'a container' if 'container' in setup else 'its host'},"
                     f" where it is to run {SETUP_LINES} on the runner's host")
    zip_job = ci.get("windows-zip", {})
    if zip_job.get("needs") != "packages" or "cancelled()" not in str(zip_job.get("if", "")):
        found.append("ci.yml windows-zip is to need the packages job alone, and to run whatever became of its checks")
    _, problems = container_job_problems("release.yml packages", release.get("packages", {"steps": []}),
                                         ['bash .ci/check-release-tag "$GITHUB_REF_NAME"'])
    found += problems
    publish = release.get("publish", {})
    if sorted(publish.get("needs", [])) != ["packages", "windows-zip"] or "--repo" not in " ".join(runs(publish)):
        found.append("release.yml publishes only after its packages and the Windows suite on its zip, naming its"
                     " repository to gh (--repo)")
    return found


def problems(actionlint, source):
    workflows = source / ".github" / "workflows"
    host_workflows = subprocess.run([str(source / ".ci" / "workflows")], capture_output=True, text=True,
                                    check=True).stdout.split()
    return lint_problems(actionlint, workflows) + job_problems(workflows, host_workflows)


if __name__ == "__main__":
    found = problems(sys.argv[1], Path(sys.argv[2]))
    print("\n".join(found) or "the workflows pass actionlint, which finds each planted fault, and each job runs"
          " what it is to")
    sys.exit(1 if found else 0)
