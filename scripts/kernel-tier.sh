#!/usr/bin/env bash
# The kernel tier: both tools end to end under Debian's own kernels, booted
# under qemu-system with an initramfs of their own, on every file system
# made fresh by its own mkfs, and a power cut at every write of a stamp
# (amd64). The kernels and busybox come from the Debian archive with
# apt-get download and are unpacked, never installed, under
# build/kernel-tier/.
#   kernel-tier.sh [--arch amd64,arm64,s390x] [--fs ext4,xfs,...] [--no-power-cuts] [--planted]
set -euo pipefail
cd "$(dirname "$0")/.."
exec python3 -B tests/kernel/tier.py "$@"
