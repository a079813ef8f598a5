#!/usr/bin/env bash
# CTest's emulator for the Windows build: runs a test program under wine.
#   wine_run.sh WINE PROGRAM.exe ARGS...
# Now and then wine does not start a process at all (here 3 of 15,000, and
# more often with 32-bit wine, it is said): the process ends at once having
# printed nothing, or wine's start.exe prints "ShellExecuteEx failed:
# Internal error". The
# program never ran, so that is not the test's result: a test program that
# runs prints GoogleTest's banner before anything else. Such a run is run
# again, up to 3 times, and each rerun is said, and written down in
# $MVMODAL_WINE_RERUNS where that names a file (scripts/with-wine.sh sets it
# and counts them). The e2e harness starts the tool again in the same case
# and says so in a line of its output, which is written down too.
set -uo pipefail
wine=$1
shift
out=$(mktemp) err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT

# Said on standard error, where GoogleTest's listing of the tests, read
# from standard output, does not take it for a test.
note() {
    echo "wine_run.sh: $*" >&2
    if [[ -n ${MVMODAL_WINE_RERUNS:-} ]]; then
        echo "$*" >>"$MVMODAL_WINE_RERUNS"
    fi
}

for attempt in 1 2 3 4; do
    status=0
    "$wine" "$@" >"$out" 2>"$err" || status=$?
    if ((status == 0)) || grep -q '^Running main() from ' "$out" ||
        { [[ -s $out || -s $err ]] && ! grep -q 'ShellExecuteEx failed' "$out" "$err"; }; then
        break
    fi
    ((attempt < 4)) || break
    reason="status $status"
    last=$(cat "$out" "$err" | grep . | tail -n 1)
    [[ -z $last ]] || reason+=": $last"
    note "wine did not start $(basename "$1") ($reason); run again: $*"
done
cat "$out"
cat "$err" >&2
if [[ -n ${MVMODAL_WINE_RERUNS:-} ]]; then
    awk -v where="$*" '/^wine did not start / {print $0 "; in: " where}' "$out" >>"$MVMODAL_WINE_RERUNS"
fi
exit "$status"
