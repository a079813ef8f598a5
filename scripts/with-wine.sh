#!/usr/bin/env bash
# Runs a command (a Windows build and its tests) with a wine of its own: its
# prefix and temporary files inside the build folder, a server started once
# for all the tests, and stopped whatever the outcome. Says how many test
# programs wine did not start and were run again (tests/wine_run.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

build=$PWD/build/windows
mkdir -p "$build/tmp" "$build/wineprefix"
export WINEPREFIX=$build/wineprefix
export TMPDIR=$build/tmp
export WINEDEBUG=-all
# Without a debugger to start, a crashing program exits with its fault code
# instead of 0. Without the menu builder, making the prefix writes no menu
# entries or file associations to $HOME.
export WINEDLLOVERRIDES=winedbg.exe,winemenubuilder.exe=d
export LANG=C.UTF-8
export MVMODAL_WINE_RERUNS=$build/wine-reruns.txt

trap 'wineserver -k 2>/dev/null || true' EXIT

# wine with no address-space randomization, as tests/wine_run.sh runs the
# tests, so that it never fails to start for where the kernel put things.
no_random=()
if setarch "$(uname -m)" -R true 2>/dev/null; then
    no_random=(setarch "$(uname -m)" -R)
fi
run_wine() { "${no_random[@]}" wine "$@"; }
# Whether wine runs a program in the prefix: its own cmd, which must print.
wine_runs() { [[ $(run_wine cmd /c echo wine runs 2>/dev/null) == "wine runs"* ]]; }

wineserver -p
run_wine wineboot >/dev/null 2>&1 || true
if ! wine_runs; then
    # A prefix made by another wine, or before a part of it was installed
    # (its 32-bit half, say), can leave every program unable to start, and
    # silent under WINEDEBUG=-all.
    echo "with-wine.sh: wine cannot run a program in $WINEPREFIX, made for another wine: making it anew"
    wineserver -k 2>/dev/null || true
    rm -rf "$WINEPREFIX"
    mkdir -p "$WINEPREFIX"
    wineserver -p
    run_wine wineboot >/dev/null 2>&1 || true
    if ! wine_runs; then
        echo "FAIL: wine cannot run a program in a new prefix either; wine says:" >&2
        WINEDEBUG=err+all run_wine cmd /c echo wine runs >&2 || true
        exit 1
    fi
fi

: >"$MVMODAL_WINE_RERUNS"
status=0
"$@" || status=$?
reruns=$(grep -c . "$MVMODAL_WINE_RERUNS" || true)
echo "with-wine.sh: $reruns start(s) of a program that wine did not start, run again"
sed 's/^/    /' "$MVMODAL_WINE_RERUNS"
exit "$status"
