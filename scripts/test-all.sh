#!/usr/bin/env bash
# Builds with warnings as errors and runs every test, twice: a g++ release
# build, and a clang++ build with AddressSanitizer and
# UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --workflow --preset ci
cmake --workflow --preset ci-sanitize
