#!/usr/bin/env bash
# Runs a command (a Windows build and its tests) with a wine of its own: its
# prefix and temporary files inside the build folder, a server started once
# for all the tests, and stopped whatever the outcome.
set -euo pipefail
cd "$(dirname "$0")/.."

build=$PWD/build/windows
mkdir -p "$build/tmp" "$build/wineprefix"
export WINEPREFIX=$build/wineprefix
export TMPDIR=$build/tmp
export WINEDEBUG=-all
# Without a debugger to start, a crashing program exits with its fault code
# instead of 0.
export WINEDLLOVERRIDES=winedbg.exe=d
export LANG=C.UTF-8

trap 'wineserver -k 2>/dev/null || true' EXIT
wineserver -p
wine wineboot >/dev/null 2>&1
"$@"
