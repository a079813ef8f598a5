#!/usr/bin/env bash
# tests/wine_run.sh, over a stand-in for wine that fails to start the
# program a given number of times, in each of the ways wine does, before it
# runs it: a program that never ran is run again, up to 3 times, and each
# rerun is said and written down; one that ran is never run again, whatever
# its status, and its output and status come through unchanged.
set -euo pipefail
runner=$(dirname "$0")/wine_run.sh
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# The stand-in: fails FAILS times as HOW says, then prints GoogleTest's
# banner and exits STATUS.
cat >"$scratch/wine" <<'WINE'
#!/usr/bin/env bash
count=$(cat "$STATE" 2>/dev/null || echo 0)
echo $((count + 1)) >"$STATE"
if ((count < FAILS)); then
    case $HOW in
    silent) exit 53 ;;
    start) echo "Application could not be started, or no application associated with the specified file."
           echo "ShellExecuteEx failed: Internal error." >&2; exit 1 ;;
    esac
fi
echo "Running main() from gtest_main.cc"
echo "ran $*"
exit "$STATUS"
WINE
chmod +x "$scratch/wine"

# fails how status | runs wanted, status wanted, reruns written down
cases="0 silent 0    | 1 0 0
0 silent 1    | 1 1 0
1 silent 0    | 2 0 1
2 start 0     | 3 0 2
3 silent 1    | 4 1 3
5 silent 0    | 4 53 3"
while IFS='|' read -r given wanted; do
    read -r fails how status <<<"$given"
    read -r runs_wanted status_wanted reruns_wanted <<<"$wanted"
    rm -f "$scratch/state" "$scratch/reruns"
    got=0
    out=$(STATE=$scratch/state FAILS=$fails HOW=$how STATUS=$status MVMODAL_WINE_RERUNS=$scratch/reruns \
        bash "$runner" "$scratch/wine" test.exe --gtest_filter=x 2>"$scratch/err") || got=$?
    what="$fails $how failures, then status $status"
    [[ $(cat "$scratch/state") == "$runs_wanted" ]] || fail "$what: ran $(cat "$scratch/state") times"
    [[ $got == "$status_wanted" ]] || fail "$what: exited $got"
    [[ $(grep -c . "$scratch/reruns" || true) == "$reruns_wanted" ]] || fail "$what: reruns written down: $(cat "$scratch/reruns")"
    [[ $(grep -c '^wine_run.sh: wine did not start test.exe' "$scratch/err" || true) == "$reruns_wanted" ]] ||
        fail "$what: said: $(cat "$scratch/err")"
    if ((fails < 4)); then
        [[ $out == $'Running main() from gtest_main.cc\nran test.exe --gtest_filter=x' ]] || fail "$what: printed $out"
    fi
done <<<"$cases"

# A start of the tool that the harness made again is written down too.
cat >"$scratch/wine" <<'WINE'
#!/usr/bin/env bash
echo "Running main() from gtest_main.cc"
echo "wine did not start MVMODAL.exe (error 1359); started it again"
WINE
rm -f "$scratch/reruns"
MVMODAL_WINE_RERUNS=$scratch/reruns bash "$runner" "$scratch/wine" e2e_test.exe --gtest_filter=y >/dev/null
[[ $(cat "$scratch/reruns") == "wine did not start MVMODAL.exe (error 1359); started it again; in: e2e_test.exe --gtest_filter=y" ]] ||
    fail "the harness's rerun written down as: $(cat "$scratch/reruns")"
echo "wine_run: ok"
