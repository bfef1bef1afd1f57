#!/usr/bin/env bash
# Builds the packages again from a second clone, in another folder and at
# another time, and compares them byte for byte with those already built
# here: the same source must give the same packages, wherever and whenever
# they are made.
#   tests/check_reproducible.sh   (after the package and package-windows workflows)
set -euo pipefail
cd "$(dirname "$0")/.."

second=$(mktemp -d "${TMPDIR:-/tmp}/zorp-again-XXXXXX")
trap 'rm -rf "$second"' EXIT
git clone -q . "$second/zorp"
(
    cd "$second/zorp"
    cmake --workflow --preset package
    cmake --workflow --preset package-arm64
    cmake --workflow --preset package-windows
) >"$second/build.log" 2>&1 || { cat "$second/build.log"; exit 1; }

differ=0
for made in build/package/zorp_*.deb build/package/zorp-*.tar.gz build/package/zorp \
            build/package-arm64/zorp_*.deb build/package-arm64/zorp-*.tar.gz build/package-arm64/zorp \
            build/package-windows/zorp-*.zip build/package-windows/zorp.exe; do
    if cmp -s "$made" "$second/zorp/$made"; then
        echo "same     $made"
    else
        echo "DIFFERS  $made"
        differ=1
    fi
done
exit $differ
