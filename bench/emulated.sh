#!/usr/bin/env bash
# What can be measured of every Linux architecture's MVMODAL on this machine,
# where all but amd64 and i386 run only under emulation and time means
# nothing: the binary's size, as built and stripped as the packages ship it,
# and the instructions it executes to stamp an 8-byte image, to print the
# usage text and to refuse a missing image; and the system calls MVSHOW
# makes an image over 10,000 images, as qemu's own -strace logs them. qemu-user counts them: run one
# instruction per block (-singlestep), with each block's run logged
# (-d exec,nochain), a stamp executes as many instructions as the log has
# lines. Where valgrind runs (amd64, i386), callgrind's count is beside it.
# Each build is the release's: the architecture's preset, no tests.
#
#   bash bench/emulated.sh    BENCH_DIR for the builds and images (build/bench)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=${BENCH_DIR:-$root/build/bench}/emulated
mkdir -p "$work"

# Debian architecture, compilers' prefix, qemu's processor and preset: the
# rows of the table of architectures, amd64's among them.
mapfile -t targets < <(bash "$root/scripts/architectures.sh" debian triple qemu preset)

image=$work/image.img
# 10,000 images of 64 bytes, each holding KR8, for MVSHOW.
images=$work/images
rm -rf "$images" && mkdir -p "$images"
{ head -c 56 /dev/zero; printf '\250\0\0\0EFGH'; } >"$images/proto"
for ((i = 0; i < 10000; i++)); do cp "$images/proto" "$images/$i.img"; done
rm "$images/proto"
show_calls() {
    local cpu=$1 tool=$2 calls
    calls=$(cd "$images" && "qemu-$cpu-static" -strace "$tool" *.img 2>&1 >/dev/null |
        grep -cE '^[0-9]+ [a-z_0-9]+\(')
    awk -v n="$calls" 'BEGIN {printf "%.4f", n / 10000}'
}
count() {
    local cpu=$1 log=$work/qemu.log
    shift
    "qemu-$cpu-static" -singlestep -d exec,nochain -D "$log" "$@" >/dev/null || true
    grep -c '^Trace' "$log"
}
callgrind() {
    valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null |
        awk '/Collected/ {print $NF}'
}

echo "| architecture | size (bytes) | stripped | stamp | usage | missing image | stamp, callgrind | MVSHOW's calls an image |"
echo "|---|---|---|---|---|---|---|---|"
for target in "${targets[@]}"; do
    read -r arch triple cpu preset <<<"$target"
    build=$work/$arch
    { cmake --preset "$preset" -B "$build" -DMVMODAL_BUILD_TESTS=OFF && cmake --build "$build"; } \
        >"$build.log" 2>&1 || { cat "$build.log"; exit 1; }
    tool=$build/MVMODAL
    "$triple-strip" -o "$build/MVMODAL.stripped" "$tool"

    printf 'ABCDEFGH' >"$image"
    stamp=$(count "$cpu" "$tool" "$image" KR8)
    [[ $(od -A n -t x1 -N 4 "$image" | tr -d ' ') == a8000000 ]] ||
        { echo "$arch: the stamp did not land" >&2; exit 1; }
    usage=$(count "$cpu" "$tool")
    missing=$(count "$cpu" "$tool" "$work/missing.img" KR8)
    measured=-
    if [[ $arch == amd64 || $arch == i386 ]] && command -v valgrind >/dev/null; then
        printf 'ABCDEFGH' >"$image"
        measured=$(callgrind "$tool" "$image" KR8)
    fi
    shown=$(show_calls "$cpu" "$build/MVSHOW")
    echo "| $arch | $(stat -c %s "$tool") | $(stat -c %s "$build/MVMODAL.stripped") | $stamp | $usage | $missing | $measured | $shown |"
done
