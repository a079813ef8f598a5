#!/usr/bin/env bash
# Builds with warnings as errors and runs every test: the build that ships
# (with the install and package tests), a clang++ build with AddressSanitizer
# and UndefinedBehaviorSanitizer, the Windows cross build under wine, the DOS
# build under DOSBox, every other Linux architecture's cross build under
# qemu-user, and a check that every release file is reproducible.
set -euo pipefail
cd "$(dirname "$0")/.."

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
cmake --workflow --preset linux-arm64
cmake --workflow --preset linux-armhf
cmake --workflow --preset linux-i386
cmake --workflow --preset linux-s390x
bash scripts/reproducible.sh
