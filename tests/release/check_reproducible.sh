#!/usr/bin/env bash
# Makes every package again from a second clone, in another folder, at
# another time and under the umask 077, and compares each package and each
# program in it byte for byte with those already made here: the same source
# must give the same packages, wherever, whenever and by whomever they are
# made.
#   tests/release/check_reproducible.sh   (after the package workflows)
set -euo pipefail
cd "$(dirname "$0")/../.."

mapfile -t workflows < <(.ci/workflows | grep '^package')
second=$(mktemp -d "${TMPDIR:-/tmp}/zorp-again-XXXXXX")
trap 'rm -rf "$second"' EXIT
git clone -q . "$second/zorp"
(
    cd "$second/zorp"
    umask 077
    for workflow in "${workflows[@]}"; do
        cmake --workflow --preset "$workflow"
    done
) >"$second/build.log" 2>&1 || { cat "$second/build.log"; exit 1; }

# What the second clone made, each against the file of that name here.
differ=0
here=$PWD
cd "$second/zorp"
for workflow in "${workflows[@]}"; do
    for made in build/$workflow/*.deb build/$workflow/*.tar.gz build/$workflow/*.zip \
                build/$workflow/zorp build/$workflow/zorp.exe; do
        [[ -e $made ]] || continue
        if cmp -s "$made" "$here/$made"; then
            echo "same     $made"
        else
            echo "DIFFERS  $made"
            differ=1
        fi
    done
done
exit $differ
