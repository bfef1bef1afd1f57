"""A release as docs/RELEASING.md prepares it, in a clone: the checks of its
tag (.ci/check-release-tag) and the text it is published with
(.ci/changelog-entry). The heading of the version is dated both ways a
maintainer may: ## Unreleased replaced by it, as RELEASING.md says, or kept,
empty, above it."""

import shutil
import subprocess

import pytest

from .releasing import PLACEHOLDER, SOURCE, cloned, git_in, prepare_release
from .test_version import VERSION, configured, version_of

DATE = "2028-03-01"


def ran(clone, script, *args):
    """The checkout's script, as it stands in its work tree, run in clone."""
    shutil.copy2(SOURCE / ".ci" / script, clone / ".ci" / script)
    return subprocess.run(["bash", str(clone / ".ci" / script), *args], capture_output=True, text=True)


def unreleased_entries(clone):
    """The entries under ## Unreleased in the clone's CHANGELOG.md before
    the release, as the release's text must give them."""
    text = (clone / "CHANGELOG.md").read_text()
    if not text.split("\n## ", 1)[1].startswith("Unreleased\n"):
        return None
    entries = text.split("\n## Unreleased\n", 1)[1].split("\n## ", 1)[0]
    return entries.strip("\n")


@pytest.mark.parametrize("keep_unreleased", [False, True], ids=["unreleased_replaced", "unreleased_kept_empty"])
def test_a_release_prepared_as_releasing_says(tmp_path, keep_unreleased):
    clone = cloned(tmp_path / "zorp")
    entries = unreleased_entries(clone)
    prepare_release(clone, VERSION, DATE, keep_unreleased=keep_unreleased)
    tag = ran(clone, "check-release-tag", f"v{VERSION}")
    assert tag.returncode == 0, tag.stdout + tag.stderr
    entry = ran(clone, "changelog-entry", VERSION)
    assert entry.returncode == 0, entry.stderr
    assert entry.stdout == (entries or f"- The release {VERSION}.") + "\n"
    assert version_of(configured(clone, tmp_path / "build")) == VERSION


def placeholder(clone, amend):
    """The maintainer's address the placeholder again: in the version's own
    commit, or in a later one."""
    packaging = clone / "cmake" / "packaging.cmake"
    packaging.write_text(packaging.read_text().replace("maintainer@zorp.invalid", PLACEHOLDER))
    git_in(clone, "commit", "-q", "-a", *(["--amend", "--no-edit"] if amend else ["-m", "The placeholder again"]))


def dating_another_version(clone):
    changelog = clone / "CHANGELOG.md"
    text = changelog.read_text()
    changelog.write_text(text.replace(f"## {VERSION} - ", f"## 9.9.10 - {DATE}\n\n- Later.\n\n## {VERSION} - ", 1))
    git_in(clone, "commit", "-q", "-am", "A later version dated in the checkout")


# Each: what is done in the clone once its release is prepared, where the
# tag then stands (HEAD~N), the tag, and what check-release-tag says: None
# where the release goes on. The files are judged as they stand at the tag,
# whatever a later checkout holds.
TAGS = {
    "the_version_on_its_commit": (None, 0, f"v{VERSION}", None),
    "another_version": (None, 0, "v9.9.8", "the newest version of CHANGELOG.md is 9.9.9"),
    "a_commit_after_the_version": (lambda clone: git_in(clone, "commit", "-q", "--allow-empty", "-m", "Later"), 0,
                                   f"v{VERSION}", "was dated by"),
    "not_a_version": (None, 0, VERSION, "a release's tag reads vX.Y.Z"),
    "the_address_a_placeholder": (lambda clone: placeholder(clone, amend=True), 0, f"v{VERSION}", "placeholder"),
    "a_later_head_with_the_placeholder": (lambda clone: placeholder(clone, amend=False), 1, f"v{VERSION}", None),
    "a_later_head_dating_another_version": (dating_another_version, 1, f"v{VERSION}", None),
}


@pytest.mark.parametrize("name", TAGS)
def test_a_release_is_made_by_the_tag_of_its_version(tmp_path, name):
    change, back, tag, refusal = TAGS[name]
    clone = cloned(tmp_path / "zorp")
    prepare_release(clone, VERSION, DATE, tag=False)
    if change is not None:
        change(clone)
    git_in(clone, "tag", tag, f"HEAD~{back}")
    run = ran(clone, "check-release-tag", tag)
    if refusal is None:
        assert run.returncode == 0, run.stdout + run.stderr
    else:
        assert run.returncode == 1 and refusal in run.stderr, run.stdout + run.stderr


# A CHANGELOG.md of three versions; each entry's text, as published.
CHANGELOG = """# Changelog

Text before the entries.

## Unreleased

- Not yet released.

## 2.0.0 - 2028-03-01


- Two, first.
  Its second line.

- Two, second.


## 1.0.0 - 2028-01-01

- One.
"""


@pytest.mark.parametrize("version, text", [
    ("2.0.0", "- Two, first.\n  Its second line.\n\n- Two, second.\n"),
    ("1.0.0", "- One.\n"),
], ids=["between_others", "the_last"])
def test_the_text_of_a_release_is_its_entry_alone(tmp_path, version, text):
    clone = cloned(tmp_path / "zorp")
    (clone / "CHANGELOG.md").write_text(CHANGELOG)
    entry = ran(clone, "changelog-entry", version)
    assert (entry.returncode, entry.stdout) == (0, text)


def test_the_text_of_an_unknown_version_is_refused(tmp_path):
    clone = cloned(tmp_path / "zorp")
    (clone / "CHANGELOG.md").write_text(CHANGELOG)
    entry = ran(clone, "changelog-entry", "9.9.9")
    assert (entry.returncode, entry.stdout) == (1, ""), entry
    assert "9.9.9" in entry.stderr
