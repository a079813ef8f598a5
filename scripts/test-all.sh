#!/usr/bin/env bash
# Builds with warnings as errors and runs every test: the build that ships
# (with the install and package tests), a clang++ build with AddressSanitizer
# and UndefinedBehaviorSanitizer, the Windows cross build under wine, the DOS
# build under DOSBox, the Linux cross builds for every other Debian
# architecture (i386 natively, the rest under qemu-user), a comparison of
# what each Linux build's tool made of the same table of images, and a check
# that every release file is reproducible.
set -euo pipefail
cd "$(dirname "$0")/.."

# Every cross preset of the table of architectures.
mapfile -t linux < <(bash scripts/architectures.sh preset | grep '^linux-')
# Results of an earlier run would stand in for a build whose tests did not
# write them.
rm -f build/*/stamp-results.txt

# A cross build runs nothing of what it builds and writes nothing to HOME:
# the Windows and arm64 builds, which would run wine and qemu, are built
# first with an empty HOME of their own.
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
for preset in windows linux-arm64; do
    HOME=$home cmake --preset "$preset" >/dev/null
    HOME=$home cmake --build --preset "$preset"
done
[[ -z $(ls -A "$home") ]] || { echo "FAIL: building wrote to HOME: $(ls -A "$home")" >&2; exit 1; }

cmake --workflow --preset ci
cmake --workflow --preset ci-sanitize
bash scripts/with-wine.sh cmake --workflow --preset windows
cmake --workflow --preset dos
for preset in "${linux[@]}"; do
    cmake --workflow --preset "$preset"
done
# Why each skipped test skipped, which CTest's summaries leave out.
bash scripts/skipped.sh build/ci build/ci-sanitize build/windows build/dos "${linux[@]/#/build/}"
bash scripts/same-stamp.sh build/ci build/ci-sanitize "${linux[@]/#/build/}"
# The WASI modules, packed for npm and installed from the tarball, under
# the end-to-end suite run under node; they stamp and answer as the
# build that ships does.
cmake --workflow --preset wasi
bash scripts/same-stamp.sh build/ci build/wasi
# The web page, from the wasi build, headless in chromium and firefox.
ctest --preset wasi-web
bash scripts/reproducible.sh
# Every architecture's own Debian 12 kernel on every file system it runs,
# amd64 with the power cuts, and both planted faults on amd64.
bash scripts/kernel-tier.sh --planted amd64
