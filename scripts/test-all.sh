#!/usr/bin/env bash
# Builds with warnings as errors and runs every test: a g++ release build
# (with the install and package tests), a clang++ build with AddressSanitizer
# and UndefinedBehaviorSanitizer, the Windows cross build under wine, the DOS
# build under DOSBox, the arm64, armhf, i386 and s390x Linux cross builds under
# qemu-user, and two release builds that must give the same packages byte for
# byte.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --workflow --preset ci
cmake --workflow --preset ci-sanitize
bash scripts/with-wine.sh cmake --workflow --preset windows
cmake --workflow --preset dos
cmake --workflow --preset linux-arm64
cmake --workflow --preset linux-armhf
cmake --workflow --preset linux-i386
cmake --workflow --preset linux-s390x
bash scripts/reproducible.sh
