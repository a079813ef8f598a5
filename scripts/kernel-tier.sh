#!/usr/bin/env bash
# The kernel tier: both tools end to end under Debian's own kernels, booted
# under qemu-system with an initramfs of their own, on every file system
# made fresh by its own mkfs, and a power cut at every write of a stamp
# (amd64). The kernels and busybox come from apt's configured sources with
# apt-get download and are unpacked, never installed, under
# build/kernel-tier/. --help lists the architectures and file systems.
#   kernel-tier.sh [--arch ARCHES] [--fs FILE_SYSTEMS] [--no-power-cuts] [--planted [ARCHES]] [--jobs N]
set -euo pipefail
export KERNEL_TIER_PROG=$0
cd "$(dirname "$0")/.."
exec python3 -B tests/kernel/tier.py "$@"
