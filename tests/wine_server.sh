#!/usr/bin/env bash
# Keeps one wineserver running for the whole test run, so that each start of
# a Windows program costs a tenth of a second instead of several seconds, and
# makes the locales whose code pages the tests run zorp.exe in: wine takes
# the ANSI code page from LANG (German: 1252, Japanese: 932).
#   wine_server.sh start|stop WINE WINESERVER WINEPREFIX LOCALES
set -euo pipefail
action=$1 wine=$2 wineserver=$3 locales=$5
export WINEPREFIX=$4 WINEDEBUG=-all

case $action in
start)
    for locale in de_DE ja_JP; do
        if [[ ! -d $locales/$locale.UTF-8 ]]; then
            mkdir -p "$locales"
            localedef -i "$locale" -f UTF-8 "$locales/$locale.UTF-8"
        fi
    done
    if [[ ! -f $WINEPREFIX/system.reg ]]; then
        echo "creating wine prefix $WINEPREFIX (once, takes a few seconds)"
        "$wine" wineboot -i >/dev/null 2>&1
        "$wineserver" -w
    fi
    # A server left over from a run that was cut short would keep the new
    # one from starting.
    "$wineserver" -k >/dev/null 2>&1 || true
    # The server outlives this script: it must not hold on to the output
    # that the test runner waits to see closed.
    "$wineserver" -p </dev/null >/dev/null 2>&1
    # The first program started brings up wine's own services, which stay
    # for the rest of the run; started here, they hold no test's output open.
    "$wine" wineboot </dev/null >/dev/null 2>&1
    ;;
stop)
    "$wineserver" -k || true
    ;;
*)
    echo "usage: $0 start|stop WINE WINESERVER WINEPREFIX LOCALES" >&2
    exit 2
    ;;
esac
