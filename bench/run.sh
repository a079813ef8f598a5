#!/usr/bin/env bash
# Times MVMODAL against what a user could run instead, side by side, over
# interleaved rounds on this machine:
#   floor        the leanest possible stamper (floor.c), static
#   dd           dd alone, the offset worked out by hand beforehand
#   dd pipeline  stat + printf + dd, as a shell script would do it
#   python       a Python one-liner
# Every contestant does the same durable work: it writes the KR8 code 8 bytes
# before the end and flushes it to storage. Prints medians, ratios, callgrind
# instruction counts (when valgrind is present) and peak RSS.
#
#   bash bench/run.sh            ROUNDS=31 by default; BENCH_DIR for the images
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=${BENCH_DIR:-$root/build/bench}
rounds=${ROUNDS:-31}
mkdir -p "$work"

echo "building..." >&2
cmake --preset release >/dev/null
cmake --build --preset release >/dev/null
cc -O2 -static -o "$work/floor.build" "$root/bench/floor.c"
cc -O2 -static -o "$work/spawn_timer" "$root/bench/spawn_timer.c"
# Both binaries reach the page cache the same way, or their page faults and
# RSS differ for reasons that have nothing to do with them.
cp "$root/build/release/MVMODAL" "$work/MVMODAL"
cp "$work/floor.build" "$work/floor"
python=/usr/bin/python3
[[ -x $python ]] || python=$(command -v python3)

small=$work/small.img         # 8 bytes: all trailer
big=$work/big.img             # 64 GiB, sparse
printf 'ABCDEFGH' >"$small"
rm -f "$big" && truncate -s 64G "$big"
printf '\250\0\0\0' >"$work/code.bin"

pipeline='n=$(stat -c %s "$1"); printf "\250\0\0\0" | dd of="$1" bs=1 seek=$((n - 8)) count=4 conv=notrunc,fdatasync status=none'
oneliner='import os, sys
fd = os.open(sys.argv[1], os.O_RDWR)
os.pwrite(fd, bytes([0xA8, 0, 0, 0]), os.fstat(fd).st_size - 8)
os.fdatasync(fd)
os.close(fd)'

# name|runs per batch|command, with IMG for the image, BIG for the 64 GiB one
# and seek=SEEK for dd's offset of the code field
contestants=(
    "MVMODAL|200|$work/MVMODAL IMG KR8"
    "floor|200|$work/floor IMG"
    "dd|100|/bin/dd if=$work/code.bin of=IMG bs=1 seek=SEEK count=4 conv=notrunc,fdatasync status=none"
    "dd pipeline|25|/bin/sh -c PIPELINE sh IMG"
    "python|10|$python -c ONELINER IMG"
    "MVMODAL 64 GiB|200|$work/MVMODAL BIG KR8"
    "floor 64 GiB|200|$work/floor BIG"
)

# Builds the argument vector of a contestant for an image into `command`.
command_for() {
    local recipe=$1 image=$2 word
    command=()
    for word in $recipe; do
        case $word in
        PIPELINE) word=$pipeline ;;
        ONELINER) word=$oneliner ;;
        *SEEK*) word=${word//SEEK/$(($(stat -c %s "$image") - 8))} ;;
        esac
        word=${word//IMG/$image}
        command+=("${word//BIG/$big}")
    done
}

echo "checking that every contestant writes the same bytes..." >&2
expected=$work/expected.img
head -c 4096 /dev/urandom >"$work/check.orig"
{ head -c 4088 "$work/check.orig"; printf '\250\0\0\0'; tail -c 4 "$work/check.orig"; } >"$expected"
for entry in "${contestants[@]}"; do
    IFS='|' read -r name _ recipe <<<"$entry"
    [[ $recipe == *BIG* ]] && continue
    cp "$work/check.orig" "$work/check.img"
    command_for "$recipe" "$work/check.img"
    "${command[@]}"
    cmp -s "$work/check.img" "$expected" || { echo "$name wrote different bytes" >&2; exit 1; }
done
[[ $(stat -c %s "$big") == $((64 << 30)) ]]

echo "timing $rounds interleaved rounds..." >&2
declare -A samples faults
count=${#contestants[@]}
for ((round = 0; round < rounds; round++)); do
    for ((k = 0; k < count; k++)); do
        IFS='|' read -r name batch recipe <<<"${contestants[(round + k) % count]}"
        command_for "$recipe" "$small"
        read -r ns flt < <("$work/spawn_timer" "$batch" "${command[@]}")
        samples[$name]+="$ns "
        faults[$name]+="$flt "
    done
done

median() { tr ' ' '\n' | grep . | sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.3f", a / b}'; }

declare -A med
for entry in "${contestants[@]}"; do
    IFS='|' read -r name _ _ <<<"$entry"
    med[$name]=$(median <<<"${samples[$name]}")
done
tool=${med[MVMODAL]}

echo
echo "$(date -u +%Y-%m-%d), $(nproc) cores, $rounds rounds; image: 8 bytes unless named; on $(findmnt -no FSTYPE -T "$work" | tail -n 1)"
echo
echo "| contestant | time / MVMODAL's | median per stamp (us) | minor faults |"
echo "|---|---|---|---|"
for entry in "${contestants[@]}"; do
    IFS='|' read -r name _ _ <<<"$entry"
    printf '| %s | %s | %s | %s |\n' "$name" "$(ratio "${med[$name]}" "$tool")" \
        "$(awk -v n="${med[$name]}" 'BEGIN {printf "%.1f", n / 1000}')" "$(median <<<"${faults[$name]}")"
done

rss_tool=$("$work/spawn_timer" --rss "$work/MVMODAL" "$small" KR8)
rss_floor=$("$work/spawn_timer" --rss "$work/floor" "$small")
echo
echo "| measure | MVMODAL / floor | MVMODAL | floor |"
echo "|---|---|---|---|"
echo "| wall time (us) | $(ratio "$tool" "${med[floor]}") | $(awk -v n="$tool" 'BEGIN {printf "%.1f", n / 1000}') | $(awk -v n="${med[floor]}" 'BEGIN {printf "%.1f", n / 1000}') |"
if command -v valgrind >/dev/null; then
    ir() { valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 | awk '/Collected/ {print $NF}'; }
    ir_tool=$(ir "$work/MVMODAL" "$small" KR8)
    ir_floor=$(ir "$work/floor" "$small")
    echo "| instructions (callgrind Ir) | $(ratio "$ir_tool" "$ir_floor") | $ir_tool | $ir_floor |"
fi
echo "| peak RSS (KiB) | $(ratio "$rss_tool" "$rss_floor") | $rss_tool | $rss_floor |"
echo
echo "64 GiB sparse / 8-byte image: MVMODAL $(ratio "${med[MVMODAL 64 GiB]}" "$tool"), floor $(ratio "${med[floor 64 GiB]}" "${med[floor]}")"
