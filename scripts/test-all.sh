#!/usr/bin/env bash
# Builds with warnings as errors and runs every test: a g++ release build
# (with the install and package tests), a clang++ build with AddressSanitizer
# and UndefinedBehaviorSanitizer, the Windows cross build under wine, the DOS
# build under DOSBox, the Linux cross builds for every other Debian
# architecture (i386 natively, the rest under qemu-user), a comparison of
# what each Linux build's tool made of the same table of images, and two
# release builds that must give the same packages byte for byte.
set -euo pipefail
cd "$(dirname "$0")/.."

linux=(linux-arm64 linux-armel linux-armhf linux-i386 linux-mips64el linux-ppc64el
    linux-riscv64 linux-s390x)
# Results of an earlier run would stand in for a build whose tests did not
# write them.
rm -f build/*/stamp-results.txt

cmake --workflow --preset ci
cmake --workflow --preset ci-sanitize
bash scripts/with-wine.sh cmake --workflow --preset windows
cmake --workflow --preset dos
for preset in "${linux[@]}"; do
    cmake --workflow --preset "$preset"
done
bash scripts/same-stamp.sh build/ci build/ci-sanitize "${linux[@]/#/build/}"
bash scripts/reproducible.sh
