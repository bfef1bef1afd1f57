"""The scripts of CI checked themselves, each shown failing where what it
is there to catch stands: the packages .ci/install-packages takes for a
workflow, the checks of check_setup_lines.sh and check_workflows.py, and
.ci/hosted's Linux jobs as their runner runs them."""

import os
import re
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

import pytest

SOURCE = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(SOURCE / "tests" / "workflows"))
import check_workflows  # noqa: E402 - found through the path above


def packages_of_lines(workflow):
    """The packages that .ci/debian-packages.txt gives a workflow: those of
    the first line and of each line that names it among its workflows."""
    packages = set()
    for line in (SOURCE / ".ci" / "debian-packages.txt").read_text().splitlines():
        if line.startswith("#") or ":" not in line:
            continue
        workflows, _, listed = line.partition(":")
        if workflows == "every workflow" or workflow in workflows.split(", "):
            packages |= set(listed.split())
    return packages


def test_a_workflow_gets_the_packages_of_the_lines_that_name_it():
    workflows = subprocess.run([SOURCE / ".ci" / "workflows"], capture_output=True, text=True,
                               check=True).stdout.split()
    for workflow in [*workflows, "ci"]:
        listed = subprocess.run(["bash", SOURCE / ".ci" / "install-packages", "--list", workflow],
                                capture_output=True, text=True, check=True).stdout.split()
        assert set(listed) == packages_of_lines(workflow), workflow


@pytest.mark.skipif(os.geteuid() != 0, reason="a user without sudo is made here by root")
def test_install_packages_without_root_or_sudo_names_what_is_missing():
    # A folder that the user nobody can read, as pytest's own are not.
    with tempfile.TemporaryDirectory() as folder:
        ci = Path(folder, ".ci")
        ci.mkdir()
        os.chmod(folder, 0o755)
        shutil.copy2(SOURCE / ".ci" / "install-packages", ci)
        (ci / "debian-packages.txt").write_text("every workflow: coreutils zorp-no-such-package\n")
        path = ":".join(part for part in os.environ["PATH"].split(":") if not Path(part, "sudo").exists())
        run = subprocess.run(["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "bash",
                              str(ci / "install-packages"), "example"], capture_output=True, text=True,
                             env={"PATH": path, "HOME": folder})
    assert run.returncode == 1, run.stdout + run.stderr
    assert "zorp-no-such-package" in run.stderr and "apt-get install zorp-no-such-package" in run.stderr, run.stderr
    assert "coreutils" not in run.stderr


README_LINES = ["bash .ci/install-packages example && cmake --workflow --preset example",
                "bash .ci/install-packages test && cmake --workflow --preset test"]


def setup_lines(tmp_path, lines, failing):
    """check_setup_lines.sh on a README of lines, each line run by a
    stand-in of the Debian made anew that fails those holding failing."""
    readme = tmp_path / "README.md"
    readme.write_text("# zorp\n\n" + "".join(f"```sh\n{line}\n```\n\n" for line in lines))
    stand_in = tmp_path / "run-a-line"
    stand_in.write_text(f'#!/bin/sh\ncase "$1" in *"{failing}"*) exit 1 ;; esac\n')
    stand_in.chmod(0o755)
    return subprocess.run(["bash", SOURCE / "tests" / "release" / "check_setup_lines.sh", readme],
                          capture_output=True, text=True, env={**os.environ, "ZORP_SETUP_LINES_SHELL": str(stand_in)})


@pytest.mark.parametrize("lines, failing, status, said", [
    (README_LINES, "no line holds this", 0, "::: actionlint"),
    (README_LINES[:1], "no line holds this", 1, "shows 1 setup lines"),
    (README_LINES[::-1], "no line holds this", 1, "shows 2 setup lines"),
    (README_LINES, "--preset test", 1, f"FAILED: {README_LINES[1]}"),
], ids=["both_lines_pass", "a_line_missing", "lines_in_another_order", "a_line_fails"])
def test_check_setup_lines_fails_where_a_line_is_missing_or_fails(tmp_path, lines, failing, status, said):
    run = setup_lines(tmp_path, lines, failing)
    assert run.returncode == status and said in run.stdout + run.stderr, run.stdout + run.stderr


def fake_actionlint(tmp_path, status, output):
    fake = tmp_path / "actionlint"
    fake.write_text(f"#!/bin/sh\necho {output!r}\nexit {status}\n")
    fake.chmod(0o755)
    return str(fake)


@pytest.mark.parametrize("status, output", [(0, "nothing found"), (1, "found something else")],
                         ids=["finds_nothing", "finds_other_faults"])
def test_check_workflows_holds_actionlint_to_each_planted_fault(tmp_path, status, output):
    found = check_workflows.lint_problems(fake_actionlint(tmp_path, status, output), SOURCE / ".github" / "workflows")
    for fault, (_, _, said) in check_workflows.FAULTS.items():
        assert any(problem.startswith(f"{fault}:") and repr(said) in problem for problem in found), (fault, found)


HOST_WORKFLOWS = subprocess.run([SOURCE / ".ci" / "workflows"], capture_output=True, text=True,
                                check=True).stdout.split()


# Each: a line of a workflow file, what replaces it, and what
# check_workflows.py must say of it.
SPOILED = {
    "a_step_of_its_own": ("ci.yml", "      - name: Run the workflows\n",
                          "      - run: echo more\n      - name: Run the workflows\n", "ci.yml linux runs"),
    "a_workflow_left_out": ("ci.yml", "test-i686 test-arm64 test-s390x", "test-i686 test-arm64",
                            "ci.yml runs the workflows"),
    "a_workflow_twice": ("ci.yml", "workflows: lint bench", "workflows: lint bench test", "the workflow test 2 times"),
    "other_workflows_installed": ("ci.yml", "bash .ci/install-packages ${{ matrix.workflows }}",
                                  "bash .ci/install-packages test", "ci.yml linux runs"),
    "setup_lines_in_a_container": ("ci.yml", "  setup-lines:\n    runs-on: ubuntu-24.04\n",
                                   "  setup-lines:\n    runs-on: ubuntu-24.04\n    container: debian:12\n",
                                   "ci.yml setup-lines runs"),
    "zip_held_to_the_packages_checks": ("ci.yml", "    if: ${{ !cancelled() }}\n", "", "ci.yml windows-zip"),
    "checkout_not_trusted": ("release.yml", '        run: git config --global --add safe.directory "$GITHUB_WORKSPACE"\n',
                             "        run: true\n", "release.yml packages runs"),
    "published_before_the_windows_suite": ("release.yml", "    needs: [packages, windows-zip]\n",
                                           "    needs: [packages]\n", "release.yml publishes only"),
    "gh_without_the_repository": ("release.yml", '--repo "$GITHUB_REPOSITORY" ', "", "release.yml publishes only"),
}


@pytest.mark.parametrize("name", SPOILED)
def test_check_workflows_holds_each_job_to_what_it_runs(tmp_path, name):
    file, line, planted, said = SPOILED[name]
    assert not check_workflows.job_problems(SOURCE / ".github" / "workflows", HOST_WORKFLOWS)
    workflows = tmp_path / "workflows"
    shutil.copytree(SOURCE / ".github" / "workflows", workflows)
    text = (workflows / file).read_text()
    assert line in text, f"{file} has no line {line!r} to spoil"
    (workflows / file).write_text(text.replace(line, planted, 1))
    found = check_workflows.job_problems(workflows, HOST_WORKFLOWS)
    assert any(said in problem for problem in found), found


# Hosted jobs, as .ci/hosted runs them: a workspace of the runner's user,
# root's steps in a container with Docker's capabilities, and the actions'
# effects.
ROOT_ALONE = pytest.mark.skipif(os.geteuid() != 0, reason="a container's root is root here, to own its workspace")


def can_mount():
    """Whether these tests' own root has the capability to mount
    (CAP_SYS_ADMIN, bit 21), as a host's root has and a container's has not."""
    effective = next(line for line in Path("/proc/self/status").read_text().splitlines() if line.startswith("CapEff:"))
    return bool(int(effective.split()[1], 16) >> 21 & 1)


ON_A_HOST = pytest.mark.skipif(not can_mount(), reason="the tests run in a container, whose root cannot mount")
CHECKOUT = "      - uses: actions/checkout@v7\n        with:\n          fetch-depth: 0\n"
TRUST = '      - run: git config --global --add safe.directory "$GITHUB_WORKSPACE"\n'


def hosted(tmp_path, jobs):
    """The Linux jobs of a workflow of jobs, run by .ci/hosted on a
    repository that holds it: its status and what it printed."""
    repository = tmp_path / "repository"
    (repository / ".github" / "workflows").mkdir(parents=True)
    (repository / ".github" / "workflows" / "jobs.yml").write_text("on: push\njobs:\n" + jobs)
    for args in (["init", "-q"], ["add", "-A"], ["-c", "user.name=t", "-c", "user.email=t@t.invalid", "commit", "-q",
                                                 "-m", "jobs"]):
        subprocess.run(["git", "-C", repository, *args], check=True)
    run = subprocess.run([sys.executable, SOURCE / ".ci" / "hosted", "--source", repository, "jobs.yml"],
                         capture_output=True, text=True)
    return run.returncode, run.stdout + run.stderr


def job(name, steps, container=True):
    where = "    container: debian:12\n" if container else ""
    return f"  {name}:\n    runs-on: ubuntu-24.04\n{where}    steps:\n{steps}"


@ROOT_ALONE
@pytest.mark.parametrize("steps, container, passes", [
    (CHECKOUT + "      - run: git rev-parse HEAD\n", True, False),
    (CHECKOUT + TRUST + "      - run: git rev-parse HEAD\n", True, True),
    (CHECKOUT + "      - run: git rev-parse HEAD\n", False, True),
    ('      - run: mount -t tmpfs none "$RUNNER_TEMP"\n', True, False),
    pytest.param('      - run: mount -t tmpfs none "$RUNNER_TEMP" && umount "$RUNNER_TEMP"\n', False, True,
                 marks=ON_A_HOST),
    ('      - run: test "$HOME" != /root && test "$(stat -c %u "$GITHUB_WORKSPACE")" = 1001\n', True, True),
], ids=["checkout_not_trusted_in_a_container", "checkout_trusted", "checkout_on_the_host", "mount_in_a_container",
        "mount_on_the_host", "a_workspace_of_the_runners_user"])
def test_a_hosted_job_runs_as_there(tmp_path, steps, container, passes):
    status, output = hosted(tmp_path, job("only", steps, container))
    assert (status == 0) == passes, output


@ROOT_ALONE
def test_a_step_after_a_failure_runs_only_when_told_to(tmp_path):
    steps = ("      - run: false\n      - name: After\n        run: echo ran > after\n"
             "      - name: Always\n        if: always()\n        run: test ! -e after\n")
    status, output = hosted(tmp_path, job("only", steps))
    assert status != 0, output
    assert re.search(r"After +skipped", output) and re.search(r"Always +passed", output), output


@ROOT_ALONE
def test_hosted_artifacts_are_kept_for_the_jobs_after(tmp_path):
    upload = ("      - run: mkdir -p out/a && echo made > out/a/made.txt\n"
              "      - uses: actions/upload-artifact@v7\n        with:\n          name: made\n"
              "          if-no-files-found: error\n          path: out/*/made.txt\n")
    download = ("      - uses: actions/download-artifact@v8\n        with:\n          name: made\n          path: got\n"
                "      - run: grep -q made got/made.txt\n"
                '      - run: gh release create "$GITHUB_REF_NAME" --repo zorp/zorp --notes-file got/made.txt'
                " got/made.txt\n")
    status, output = hosted(tmp_path, job("first", upload) + job("second", download, container=False))
    assert status == 0, output
    assert re.search(r"gh release create \S+ --repo zorp/zorp --notes-file got/made.txt got/made.txt", output), output
    unnamed = download.replace("--repo zorp/zorp --notes-file got/made.txt got/made.txt",
                               "--notes-file got/made.txt got/missing.txt")
    status, output = hosted(tmp_path / "unnamed", job("first", upload) + job("second", unnamed, container=False))
    assert status != 0 and "names no repository" in output and "got/missing.txt, which is not there" in output
    nothing = upload.replace("mkdir -p out/a && echo made > out/a/made.txt", "true")
    status, output = hosted(tmp_path / "none", job("first", nothing))
    assert status != 0 and "no files were found" in output, output
