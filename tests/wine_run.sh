#!/usr/bin/env bash
# Runs a Windows program of the unit tests under wine, as the command
# WINE... PROGRAM ARGS gives it, and once more when wine itself failed, not
# the program: now and then, on a loaded machine, wine cannot map the memory
# a process starts with and ends it before its first instruction, or trips
# over its own end. Wine tells either on standard error, in words no
# program of the tests writes there (tests/cli/system.py holds the same
# words for the command-line tests); a fault of the program's own fails the
# second time too. The run that counts shows its output; a rerun is named
# on standard error, so that a rate that rises is seen.
set -uo pipefail
wine_failure='^err:[[:alnum:]_]+:|^Inconsistency detected by ld\.so:'
out=$(mktemp) err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT

"$@" >"$out" 2>"$err"
status=$?
if failure=$(grep -m1 -E "$wine_failure" "$err"); then
    echo "wine failed and the program ran again: $failure" >&2
    "$@" >"$out" 2>"$err"
    status=$?
fi
cat "$out"
cat "$err" >&2
exit $status
