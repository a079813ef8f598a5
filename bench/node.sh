#!/usr/bin/env bash
# Times the npm package's MVMODAL (the WASI module under node, installed
# with npm install -g from the tarball into a scratch prefix) against a
# plain node script that makes the same file calls itself (bench/floor.js),
# side by side: ROUNDS interleaved rounds, each a batch of BATCH runs of one
# and then of the other, one process after another (bench/spawn_timer.c).
# Both write the KR8 code 8 bytes before the end of an 8-byte image and
# flush it. Prints each one's median time per run and the median over
# rounds of MVMODAL's time / the script's in the same round, and whether
# that is within 1.2.
#
#   bash bench/node.sh    ROUNDS=21, BATCH=10 by default; BENCH_DIR for the images
# MVMODAL=FILE measures that command instead of building and installing one.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=${BENCH_DIR:-$root/build/bench}/node
rounds=${ROUNDS:-21}
batch=${BATCH:-10}
mkdir -p "$work"

echo "building..." >&2
if [[ -n ${MVMODAL:-} ]]; then
    tool=$MVMODAL
else
    cmake --preset wasi >/dev/null
    cmake --build --preset wasi --target npm_package >/dev/null
    version=$(sed -n 's/^project(MVMODAL$//; s/^ *VERSION \([0-9.]*\)$/\1/p' "$root/CMakeLists.txt" | head -n 1)
    rm -rf "$work/prefix"
    npm_config_cache="$work/npm-cache" npm_config_update_notifier=false \
        npm install -g --prefix "$work/prefix" --offline --no-audit --no-fund --loglevel=error \
        "$root/build/wasi/mvmodal-$version.tgz" >/dev/null
    tool=$work/prefix/bin/MVMODAL
fi
cc -O2 -static -o "$work/spawn_timer" "$root/bench/spawn_timer.c"
node=$(command -v node)

# The same bytes from both, or the comparison means nothing.
for who in tool floor; do
    head -c 8 /dev/zero > "$work/$who.img"
done
"$tool" "$work/tool.img" KR8
node "$root/bench/floor.js" "$work/floor.img"
cmp "$work/tool.img" "$work/floor.img" || { echo "FAIL: the two write different bytes"; exit 1; }
[[ $(od -A n -t x1 "$work/tool.img" | tr -d ' ') == a800000000000000 ]] ||
    { echo "FAIL: MVMODAL did not stamp KR8"; exit 1; }

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

declare -a tool_times floor_times ratios
for ((round = 0; round < rounds; ++round)); do
    # Each goes first in every other round.
    if ((round % 2 == 0)); then
        t=$("$work/spawn_timer" "$batch" "$tool" "$work/tool.img" KR8)
        f=$("$work/spawn_timer" "$batch" "$node" "$root/bench/floor.js" "$work/floor.img")
    else
        f=$("$work/spawn_timer" "$batch" "$node" "$root/bench/floor.js" "$work/floor.img")
        t=$("$work/spawn_timer" "$batch" "$tool" "$work/tool.img" KR8)
    fi
    tool_times+=("$t")
    floor_times+=("$f")
    ratios+=("$(awk -v t="$t" -v f="$f" 'BEGIN { printf "%.4f", t / f }')")
done

tool_ms=$(printf '%s\n' "${tool_times[@]}" | median | awk '{ printf "%.2f", $1 / 1e6 }')
floor_ms=$(printf '%s\n' "${floor_times[@]}" | median | awk '{ printf "%.2f", $1 / 1e6 }')
ratio=$(printf '%s\n' "${ratios[@]}" | median)
echo "node $(node --version), $rounds rounds of $batch runs each"
echo "| contestant | per stamp (ms) |"
echo "|---|---|"
echo "| MVMODAL (npm package, WASI under node) | $tool_ms |"
echo "| plain node script (bench/floor.js) | $floor_ms |"
echo "MVMODAL / script, median over rounds: $ratio"
if awk -v r="$ratio" 'BEGIN { exit !(r <= 1.2) }'; then
    echo "within 1.2 times the script's wall time"
else
    echo "NOT within 1.2 times the script's wall time"
    exit 1
fi
