#!/usr/bin/env bash
# Runs the lines of README.md that set up and build zorp, as they stand
# there, in a Debian 12 made anew by debootstrap, where none of the
# packages they install is present and root has no sudo: the line for the
# example workflow, then the one for the tests. Then actionlint, as the
# lint workflow installs it, on the workflows, with Debian's own nodejs.
# Fails when README holds other setup lines, and when any of them fails.
# ZORP_SETUP_LINES_SHELL, where it is set, is the command that runs each
# line instead of the Debian made anew, for the checks of this script.
#   tests/release/check_setup_lines.sh [README]   (as root)
set -euo pipefail
cd "$(dirname "$0")/../.."
readme=${1:-README.md}
# debootstrap, mount and chroot are root's.
((EUID == 0)) || [[ -n ${ZORP_SETUP_LINES_SHELL:-} ]] || exec sudo bash "$0" "$@"

# The lines: bash .ci/install-packages WORKFLOW && cmake --workflow --preset WORKFLOW
mapfile -t lines < <(grep -E '^bash \.ci/install-packages (\S+) && cmake --workflow --preset \1$' "$readme")
if [[ ${lines[*]} != *"preset example"*"preset test" ]] || ((${#lines[@]} != 2)); then
    echo "$readme shows ${#lines[@]} setup lines, not the one of example and then the one of test: ${lines[*]}" >&2
    exit 1
fi

root=$(mktemp -d "${TMPDIR:-/tmp}/zorp-debian-XXXXXX")
# The root of a Debian is everyone's to pass, apt's own user _apt's too.
chmod 0755 "$root"
cleanup() {
    for mounted in dev/pts dev proc sys; do
        umount -l "$root/$mounted" 2>/dev/null || true
    done
    rm -rf --one-file-system "$root"
}
trap cleanup EXIT

debian_made_anew() {
    # The archive the host's apt reads, or Debian's own.
    local mirror
    mirror=$(sed -n 's/^URIs: \(http[^ ]*\/debian\)$/\1/p' /etc/apt/sources.list.d/debian.sources 2>/dev/null | head -n 1)
    debootstrap --variant=minbase bookworm "$root" "${mirror:-http://deb.debian.org/debian}" >"$root.log" 2>&1 ||
        { cat "$root.log"; return 1; }
    rm -f "$root.log"
    # The network as this host has it: its names, localhost among them, and
    # the certificates it trusts, which npm's downloads are checked against.
    cp /etc/resolv.conf /etc/hosts "$root/etc/"
    cp /etc/ssl/certs/ca-certificates.crt "$root/root/host-certificates.crt"
    mount -t proc proc "$root/proc"
    mount -t sysfs sys "$root/sys"
    mount --rbind /dev "$root/dev"
    # The checkout may be another user's, as a hosted runner's workspace is.
    git -c safe.directory="$PWD" clone -q . "$root/root/zorp"
}

in_debian() {
    if [[ -n ${ZORP_SETUP_LINES_SHELL:-} ]]; then
        $ZORP_SETUP_LINES_SHELL "$1"
        return
    fi
    chroot "$root" /usr/bin/env -i HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 CI=true \
        NODE_EXTRA_CA_CERTS=/root/host-certificates.crt \
        bash -c "cd /root/zorp && $1"
}

[[ -n ${ZORP_SETUP_LINES_SHELL:-} ]] || debian_made_anew
status=0
for line in "${lines[@]}"; do
    echo "::: $line"
    # Without CTest's line of each test that passed, as CI shows a workflow.
    if ! in_debian "$line" 2>&1 | { grep -v -E -f .ci/ctest-passed-lines || true; }; then
        echo "FAILED: $line"
        status=1
    fi
done
echo "::: actionlint with Debian's nodejs"
in_debian "apt-get install -y -q nodejs npm python3 >/dev/null && node --version && mkdir -p build/npm &&
    cp .ci/npm/package.json .ci/npm/package-lock.json build/npm/ && (cd build/npm && npm ci --no-audit --no-fund --loglevel=error) &&
    .ci/actionlint '.github/workflows/*.yml'" || { echo "FAILED: actionlint"; status=1; }
exit $status
