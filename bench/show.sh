#!/usr/bin/env bash
# Times MVSHOW against its floor, side by side, over interleaved rounds on
# this machine:
#   floor        the least MVSHOW's promises need (show_floor_raw.c): its
#                calls, made straight to the kernel, with no C library
#   floor libc   the same over the static C library (show_floor.c)
# Each reads 1, 100 and 10,000 images of 64 bytes, each holding KR8, in one
# run, its output to a file (emptied first, as "> FILE" does). Prints each
# contestant's median time per run and per image, the median over rounds of
# MVSHOW's time / the floor's in the same round, and the system calls an
# image of each over 10,000 images (strace); last, whether MVSHOW is within
# 1.10 times the floor's wall time and 6.1 calls an image over 10,000.
#
#   bash bench/show.sh [ARCH]    ROUNDS=31 by default; BENCH_DIR for the images
# ARCH is amd64 (the release build) or i386 (the linux-i386 build, as it
# ships, which an amd64 kernel runs by itself), and the floors are built for
# it too; MVSHOW=FILE measures that binary, of ARCH, instead of building one.
set -eEuo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

step="starting"
log=$(mktemp)
trap 'rm -f "$log"' EXIT
trap 'status=$?; if [[ $BASHPID == "$$" ]]; then [[ ! -s $log ]] || cat "$log" >&2
      echo "bench/show.sh: failed while $step: \"$BASH_COMMAND\" exited $status (line $LINENO)" >&2; fi' ERR
begin() { step=$1; echo "$1..." >&2; }
quiet() { : >"$log"; "$@" >"$log" 2>&1; : >"$log"; }
arch=${1:-amd64}
work=${BENCH_DIR:-$root/build/bench}
rounds=${ROUNDS:-31}
bin=$work/$arch
mkdir -p "$bin"

case $arch in
amd64) preset=release cc=cc ;;
i386) preset=linux-i386 cc=i686-linux-gnu-gcc ;;
*) echo "usage: $0 [amd64|i386]" >&2; exit 2 ;;
esac

begin "building MVSHOW"
if [[ -n ${MVSHOW:-} ]]; then
    tool=$MVSHOW
else
    quiet cmake --preset "$preset" -B "$bin/build" -DMVMODAL_BUILD_TESTS=OFF
    quiet cmake --build "$bin/build"
    tool=$bin/build/MVSHOW
fi
begin "building the floors and the timer with $cc"
"$cc" -O2 -static -nostdlib -fno-stack-protector -no-pie -o "$bin/show-floor.build" "$root/bench/show_floor_raw.c"
"$cc" -O2 -static -D_FILE_OFFSET_BITS=64 -D_TIME_BITS=64 -o "$bin/show-floor-libc.build" "$root/bench/show_floor.c"
cc -O2 -static -o "$work/spawn_timer" "$root/bench/spawn_timer.c"
cp "$tool" "$bin/MVSHOW"
cp "$bin/show-floor.build" "$bin/show-floor"
cp "$bin/show-floor-libc.build" "$bin/show-floor-libc"

begin "making 10,000 images in $work/show"
images=$work/show
rm -rf "$images" && mkdir -p "$images"
head -c 56 /dev/zero >"$images/proto"
printf '\250\0\0\0EFGH' >>"$images/proto"
names=()
for ((i = 0; i < 10000; i++)); do
    printf -v name '%05d.img' "$i"
    cp "$images/proto" "$images/$name"
    names+=("$name")
done
rm "$images/proto"
cd "$images"
out=$images/out.txt

contestants=("MVSHOW|$bin/MVSHOW" "floor|$bin/show-floor" "floor libc|$bin/show-floor-libc")
# images in a run | runs per batch
sizes=("1|300" "100|60" "10000|2")

begin "checking that every contestant prints the same lines"
for size in 1 100 10000; do
    "$bin/MVSHOW" "${names[@]:0:size}" >"$images/expected.txt"
    [[ $(wc -l <"$images/expected.txt") == "$size" ]]
    for entry in "${contestants[@]}"; do
        IFS='|' read -r name program <<<"$entry"
        "$program" "${names[@]:0:size}" >"$out"
        cmp -s "$out" "$images/expected.txt" || { echo "$name printed other lines" >&2; exit 1; }
    done
done

begin "timing $rounds interleaved rounds"
declare -A samples
count=${#contestants[@]}
for ((round = 0; round < rounds; round++)); do
    for row in "${sizes[@]}"; do
        IFS='|' read -r size batch <<<"$row"
        for ((k = 0; k < count; k++)); do
            IFS='|' read -r name program <<<"${contestants[(round + k) % count]}"
            samples[$name $size]+="$("$work/spawn_timer" --out "$out" "$batch" "$program" "${names[@]:0:size}") "
        done
    done
done

median() { tr ' ' '\n' | grep . | sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
us() { awk -v n="$1" -v per="${2:-1}" 'BEGIN {printf "%.2f", n / 1000 / per}'; }
round_ratio() {
    paste -d ' ' <(tr ' ' '\n' <<<"$1" | grep .) <(tr ' ' '\n' <<<"$2" | grep .) |
        awk '{print $1 / $2}' | median | awk '{printf "%.3f", $1}'
}

echo
echo "$(date -u +%Y-%m-%d), $arch, $(nproc) cores, $rounds rounds; images of 64 bytes on $(findmnt -no FSTYPE -T "$images" | tail -n 1), output to a file there"
echo
echo "| images | MVSHOW / floor (median of rounds) | MVSHOW (us a run) | floor | floor libc | MVSHOW (us an image) | floor |"
echo "|---|---|---|---|---|---|---|"
for row in "${sizes[@]}"; do
    IFS='|' read -r size _ <<<"$row"
    m=$(median <<<"${samples[MVSHOW $size]}")
    f=$(median <<<"${samples[floor $size]}")
    l=$(median <<<"${samples[floor libc $size]}")
    printf '| %s | %s | %s | %s | %s | %s | %s |\n' "$size" \
        "$(round_ratio "${samples[MVSHOW $size]}" "${samples[floor $size]}")" \
        "$(us "$m")" "$(us "$f")" "$(us "$l")" "$(us "$m" "$size")" "$(us "$f" "$size")"
done

calls=()
if command -v strace >/dev/null; then
    begin "counting system calls over 10,000 images with strace"
    echo
    echo "| system calls over 10,000 images | all | an image |"
    echo "|---|---|---|"
    for entry in "${contestants[@]}"; do
        IFS='|' read -r name program <<<"$entry"
        strace -qq -o "$images/trace" "$program" "${names[@]}" >"$out"
        n=$(wc -l <"$images/trace")
        calls+=("$n")
        echo "| $name | $n | $(awk -v n="$n" 'BEGIN {printf "%.4f", n / 10000}') |"
    done
fi

wall=$(round_ratio "${samples[MVSHOW 10000]}" "${samples[floor 10000]}")
within() { awk -v v="$1" -v most="$2" 'BEGIN {print (v <= most) ? "within" : "OVER"}'; }
echo
echo "| bound, over 10,000 images | MVSHOW | |"
echo "|---|---|---|"
echo "| wall time / floor's at most 1.10 | $wall | $(within "$wall" 1.10) |"
if [[ ${#calls[@]} -gt 0 ]]; then
    per=$(awk -v n="${calls[0]}" 'BEGIN {printf "%.4f", n / 10000}')
    echo "| system calls an image at most 6.1 | $per | $(within "$per" 6.1) |"
fi
