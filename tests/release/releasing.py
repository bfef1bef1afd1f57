"""A release prepared as docs/RELEASING.md says, in a clone: the version
set in project(), the heading ## Unreleased dated, the maintainer's real
address, one commit, and its tag. Both the tests of a release and .ci/run,
which runs release.yml's Linux jobs on such a clone, prepare it here.

  python3 tests/release/releasing.py CLONE   (a clone of this checkout,
  its release 9.9.0 prepared and tagged, below the versions that the tests
  of a release make on top of a checkout, which may be this one)"""

import datetime
import re
import subprocess
import sys
from pathlib import Path

SOURCE = Path(__file__).resolve().parents[2]
PLACEHOLDER = "zorp@example.org"
MAINTAINER = "A Maintainer <maintainer@zorp.invalid>"


def git_in(repository, *args):
    return subprocess.run(["git", "-C", str(repository), "-c", "user.name=zorp tests",
                           "-c", "user.email=tests@zorp.invalid", *args],
                          check=True, capture_output=True, text=True).stdout.strip()


def cloned(clone):
    """A clone of the checkout, without its tags: the checkout may be a
    release itself, whose tag a release made in the clone would meet."""
    subprocess.run(["git", "clone", "-q", "--no-tags", str(SOURCE), str(clone)], check=True)
    return clone


def dated_changelog(text, version, date, keep_unreleased):
    """CHANGELOG.md with the entries of ## Unreleased under the version's
    dated heading: the heading replaced, as RELEASING.md says, or kept,
    empty, above it, as a maintainer may keep it. Without entries of its
    own, the version gets one, so that the release has a text."""
    heading = f"## {version} - {date}\n"
    newest = re.search(r"^## ", text, re.M)
    if newest and text[newest.start():].startswith("## Unreleased\n"):
        rest = text[newest.start() + len("## Unreleased\n"):]
        has_entries = bool(re.match(r"\s*- ", rest))
        entries = rest if has_entries else f"\n- The release {version}.\n{rest}"
        return text[:newest.start()] + ("## Unreleased\n\n" if keep_unreleased else "") + heading + entries
    at = newest.start() if newest else len(text)
    return text[:at] + ("## Unreleased\n\n" if keep_unreleased else "") + heading + f"\n- The release {version}.\n\n" + text[at:]


def prepare_release(clone, version, date, keep_unreleased=False, maintainer=MAINTAINER, tag=True):
    """The release of version, dated date, prepared in clone as
    RELEASING.md says, and tagged vVERSION; the commit's name."""
    cmake = Path(clone, "CMakeLists.txt")
    cmake.write_text(re.sub(r"project\(zorp VERSION [0-9.]+", f"project(zorp VERSION {version}", cmake.read_text()))
    changelog = Path(clone, "CHANGELOG.md")
    changelog.write_text(dated_changelog(changelog.read_text(), version, date, keep_unreleased))
    packaging = Path(clone, "cmake", "packaging.cmake")
    packaging.write_text(re.sub(r'(set\(ZORP_MAINTAINER ")[^"]*(")', rf"\g<1>{maintainer}\g<2>",
                                packaging.read_text()))
    git_in(clone, "commit", "-q", "-am", f"Version {version}")
    if tag:
        git_in(clone, "tag", f"v{version}")
    return git_in(clone, "rev-parse", "HEAD")


if __name__ == "__main__":
    prepare_release(cloned(Path(sys.argv[1])), "9.9.0", datetime.date.today().isoformat())
