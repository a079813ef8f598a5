#!/usr/bin/env bash
# CTest's emulator for the Windows build: runs a test program under wine.
#   wine_run.sh WINE PROGRAM.exe ARGS...
# wine maps the shared user data at its fixed address (0x7ffe0000) first
# thing in every process, and fails when address-space randomization has
# put something there: "failed to map the shared user data: c0000018", an
# error that WINEDEBUG=-all keeps quiet. The process ends at once, status 1
# and nothing printed; a process the harness starts fails to start with
# ERROR_INTERNAL_ERROR. Measured here: 5 of 18,000 starts of wine. So the
# program runs without randomization (setarch -R, which the processes it
# starts inherit): the same layout every time, and one that works.
# What is left is caught all the same: a test program that ran prints
# GoogleTest's banner before anything else, so one that printed nothing, or
# only wine's "ShellExecuteEx failed", and failed, never ran. It is run
# again, up to 3 times, and each rerun is said, and written down in
# $MVMODAL_WINE_RERUNS where that names a file (scripts/with-wine.sh sets it
# and counts them). The e2e harness starts the tool again in the same case
# and says so in a line of its output, which is written down too.
set -uo pipefail
wine=("$1")
shift
if setarch "$(uname -m)" -R true 2>/dev/null; then
    wine=(setarch "$(uname -m)" -R "${wine[@]}")
fi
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
    "${wine[@]}" "$@" >"$out" 2>"$err" || status=$?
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
