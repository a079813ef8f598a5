#!/usr/bin/env bash
# An overlay for DOSBox, to be run in a mount namespace of its own
# (unshare -m), so that the mount goes when the namespace does:
#
#   overlay_disk.sh MERGED LOWER UPPER WORK COMMAND...
#
# mounts LOWER, with UPPER over it, at MERGED and runs COMMAND (DOSBox, with
# MERGED as a drive, or another wrapper that runs it). A file opened for
# writing there is copied up into UPPER first, even if nothing is written.
set -euo pipefail
merged=$1 lower=$2 upper=$3 work=$4
shift 4
mount -t overlay mvmodal-overlay -o "lowerdir=$lower,upperdir=$upper,workdir=$work" "$merged"
exec "$@"
