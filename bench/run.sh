#!/usr/bin/env bash
# Times MVMODAL against what a user could run instead, side by side, over
# interleaved rounds on this machine:
#   floor        the leanest possible stamper (floor_raw.c): MVMODAL's calls,
#                made straight to the kernel, with no C library
#   floor libc   the same stamper over the static C library (floor.c)
#   dd           dd alone, the offset worked out by hand beforehand
#   dd pipeline  stat + printf + dd, as a shell script would do it
#   python       a Python one-liner
# Every contestant does the same durable work: it writes the KR8 code 8 bytes
# before the end and flushes it to storage. Prints each contestant's median
# time and the median over rounds of its time / MVMODAL's in the same round,
# callgrind instruction counts (when valgrind is present), peak RSS and page
# faults from the exec on, and 10,000 stamps in a shell loop and with
# xargs -P against the dd pipeline; last, whether MVMODAL is within 1.05 times
# the floor's wall time, 2,000 instructions and 64 KiB.
#
#   bash bench/run.sh [ARCH]    ROUNDS=31, LOOP=10000 by default; BENCH_DIR for the images
# ARCH is amd64 (the release build) or i386 (the linux-i386 build, as it
# ships, which an amd64 kernel runs by itself), and the floors are built for
# it too; MVMODAL=FILE measures that binary, of ARCH, instead of building one.
# dd, the pipeline and Python are this machine's own.
set -eEuo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

# A failure names its step and the command that failed, with what a quiet
# command printed; once, in the script's own shell.
step="starting"
log=$(mktemp)
trap 'rm -f "$log"' EXIT
trap 'status=$?; if [[ $BASHPID == "$$" ]]; then [[ ! -s $log ]] || cat "$log" >&2
      echo "bench/run.sh: failed while $step: \"$BASH_COMMAND\" exited $status (line $LINENO)" >&2; fi' ERR
begin() { step=$1; echo "$1..." >&2; }
quiet() { : >"$log"; "$@" >"$log" 2>&1; : >"$log"; }
arch=${1:-amd64}
work=${BENCH_DIR:-$root/build/bench}
rounds=${ROUNDS:-31}
loop=${LOOP:-10000}
bin=$work/$arch
mkdir -p "$bin"

# The preset of each architecture's shipped build, and its C compiler.
case $arch in
amd64) preset=release cc=cc ;;
i386) preset=linux-i386 cc=i686-linux-gnu-gcc ;;
*) echo "usage: $0 [amd64|i386]" >&2; exit 2 ;;
esac

begin "building MVMODAL"
if [[ -n ${MVMODAL:-} ]]; then
    tool=$MVMODAL
else
    # As scripts/release.sh builds it: no tests.
    quiet cmake --preset "$preset" -B "$bin/build" -DMVMODAL_BUILD_TESTS=OFF
    quiet cmake --build "$bin/build"
    tool=$bin/build/MVMODAL
fi
begin "building the floors and the timer with $cc"
"$cc" -O2 -static -nostdlib -fno-stack-protector -no-pie -o "$bin/floor.build" "$root/bench/floor_raw.c"
"$cc" -O2 -static -D_FILE_OFFSET_BITS=64 -D_TIME_BITS=64 -o "$bin/floor-libc.build" "$root/bench/floor.c"
cc -O2 -static -o "$work/spawn_timer" "$root/bench/spawn_timer.c"
# The binaries reach the page cache the same way, or their page faults and
# RSS differ for reasons that have nothing to do with them.
cp "$tool" "$bin/MVMODAL"
cp "$bin/floor.build" "$bin/floor"
cp "$bin/floor-libc.build" "$bin/floor-libc"
python=/usr/bin/python3
[[ -x $python ]] || python=$(command -v python3)

begin "making the images in $work"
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
    "MVMODAL|200|$bin/MVMODAL IMG KR8"
    "floor|200|$bin/floor IMG"
    "floor libc|200|$bin/floor-libc IMG"
    "dd|100|/bin/dd if=$work/code.bin of=IMG bs=1 seek=SEEK count=4 conv=notrunc,fdatasync status=none"
    "dd pipeline|25|/bin/sh -c PIPELINE sh IMG"
    "python|10|$python -c ONELINER IMG"
    "MVMODAL 64 GiB|200|$bin/MVMODAL BIG KR8"
    "floor 64 GiB|200|$bin/floor BIG"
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

begin "checking that every contestant writes the same bytes"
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

begin "timing $rounds interleaved rounds"
declare -A samples
count=${#contestants[@]}
for ((round = 0; round < rounds; round++)); do
    for ((k = 0; k < count; k++)); do
        IFS='|' read -r name batch recipe <<<"${contestants[(round + k) % count]}"
        command_for "$recipe" "$small"
        samples[$name]+="$("$work/spawn_timer" "$batch" "${command[@]}") "
    done
done

median() { tr ' ' '\n' | grep . | sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.3f", a / b}'; }
us() { awk -v n="$1" 'BEGIN {printf "%.1f", n / 1000}'; }
# The median over rounds of a / b, each round's two samples side by side.
round_ratio() {
    paste -d ' ' <(tr ' ' '\n' <<<"$1" | grep .) <(tr ' ' '\n' <<<"$2" | grep .) |
        awk '{print $1 / $2}' | median | awk '{printf "%.3f", $1}'
}

declare -A med
for entry in "${contestants[@]}"; do
    IFS='|' read -r name _ _ <<<"$entry"
    med[$name]=$(median <<<"${samples[$name]}")
done
tool=${med[MVMODAL]}

echo
echo "$(date -u +%Y-%m-%d), $arch, $(nproc) cores, $rounds rounds; image: 8 bytes unless named; on $(findmnt -no FSTYPE -T "$work" | tail -n 1)"
echo
echo "| contestant | time / MVMODAL's (median of rounds) | median per stamp (us) |"
echo "|---|---|---|"
for entry in "${contestants[@]}"; do
    IFS='|' read -r name _ _ <<<"$entry"
    printf '| %s | %s | %s |\n' "$name" "$(round_ratio "${samples[$name]}" "${samples[MVMODAL]}")" \
        "$(us "${med[$name]}")"
done

begin "measuring peak RSS and page faults (spawn_timer --profile, which needs ptrace)"
read -r rss_tool faults_tool < <("$work/spawn_timer" --profile "$bin/MVMODAL" "$small" KR8)
read -r rss_floor faults_floor < <("$work/spawn_timer" --profile "$bin/floor" "$small")
read -r rss_libc faults_libc < <("$work/spawn_timer" --profile "$bin/floor-libc" "$small")
echo
echo "| measure | MVMODAL / floor | MVMODAL | floor | floor libc |"
echo "|---|---|---|---|---|"
echo "| wall time (us) | $(round_ratio "${samples[MVMODAL]}" "${samples[floor]}") | $(us "$tool") | $(us "${med[floor]}") | $(us "${med[floor libc]}") |"
if command -v valgrind >/dev/null; then
    begin "counting instructions with callgrind"
    ir() { valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 | awk '/Collected/ {print $NF}'; }
    ir_tool=$(ir "$bin/MVMODAL" "$small" KR8)
    ir_floor=$(ir "$bin/floor" "$small")
    ir_libc=$(ir "$bin/floor-libc" "$small")
    echo "| instructions (callgrind Ir) | $(ratio "$ir_tool" "$ir_floor") | $ir_tool | $ir_floor | $ir_libc |"
fi
echo "| peak RSS (KiB) | $(ratio "$rss_tool" "$rss_floor") | $rss_tool | $rss_floor | $rss_libc |"
echo "| minor faults after exec | $(ratio "$faults_tool" "$faults_floor") | $faults_tool | $faults_floor | $faults_libc |"
echo "| binary size (bytes) | $(ratio "$(stat -c %s "$bin/MVMODAL")" "$(stat -c %s "$bin/floor")") | $(stat -c %s "$bin/MVMODAL") | $(stat -c %s "$bin/floor") | $(stat -c %s "$bin/floor-libc") |"
echo
echo "64 GiB sparse / 8-byte image: MVMODAL $(round_ratio "${samples[MVMODAL 64 GiB]}" "${samples[MVMODAL]}"), floor $(round_ratio "${samples[floor 64 GiB]}" "${samples[floor]}")"

# Many images one after another, as a user stamps a folder of them.
begin "stamping $loop images in a loop"
many=$work/many
rm -rf "$many" && mkdir -p "$many"
for ((i = 0; i < loop; i++)); do printf 'ABCDEFGH' >"$many/$i.img"; done
seconds() {
    local began=$EPOCHREALTIME
    "$@"
    awk -v a="$began" -v b="$EPOCHREALTIME" 'BEGIN {printf "%.2f", b - a}'
}
mv_loop() { for ((i = 0; i < loop; i++)); do "$bin/MVMODAL" "$many/$i.img" KR8; done; }
dd_loop() { for ((i = 0; i < loop; i++)); do /bin/sh -c "$pipeline" sh "$many/$i.img"; done; }
mv_xargs() { printf '%s\n' "$many"/*.img | xargs -P "$(nproc)" -I{} "$bin/MVMODAL" {} KR8; }
dd_xargs() { printf '%s\n' "$many"/*.img | xargs -P "$(nproc)" -I{} /bin/sh -c "$pipeline" sh {}; }
t_mv_loop=$(seconds mv_loop)
t_dd_loop=$(seconds dd_loop)
t_mv_xargs=$(seconds mv_xargs)
t_dd_xargs=$(seconds dd_xargs)
echo
echo "| $loop stamps | MVMODAL (s) | stat + printf + dd (s) | dd pipeline / MVMODAL |"
echo "|---|---|---|---|"
echo "| shell loop | $t_mv_loop | $t_dd_loop | $(ratio "$t_dd_loop" "$t_mv_loop") |"
echo "| xargs -P $(nproc) | $t_mv_xargs | $t_dd_xargs | $(ratio "$t_dd_xargs" "$t_mv_xargs") |"

# The bounds MVMODAL is held to against the floor.
wall=$(round_ratio "${samples[MVMODAL]}" "${samples[floor]}")
within() { awk -v v="$1" -v most="$2" 'BEGIN {print (v <= most) ? "within" : "OVER"}'; }
echo
echo "| bound | MVMODAL | |"
echo "|---|---|---|"
echo "| wall time / floor's at most 1.05 | $wall | $(within "$wall" 1.05) |"
[[ -z ${ir_tool:-} ]] || echo "| instructions at most 2000 | $ir_tool | $(within "$ir_tool" 2000) |"
echo "| peak RSS at most 64 KiB | $rss_tool | $(within "$rss_tool" 64) |"
