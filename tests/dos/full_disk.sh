#!/usr/bin/env bash
# A full disk for DOSBox, to be run in a mount namespace of its own
# (unshare -m), so that the mount goes when the namespace does:
#
#   full_disk.sh MOUNT FROM TO COMMAND...
#
# mounts a small tmpfs at MOUNT, copies the images of folder FROM into it
# with their holes, fills what is left with a file of its own, runs COMMAND
# (DOSBox, with MOUNT as a drive), and copies the images back out to folder
# TO. Exits with COMMAND's status, or 1 when the disk could not be filled.
set -euo pipefail
mount_point=$1 from=$2 to=$3
shift 3

mount -t tmpfs -o size=256k,mode=0777 mvmodal-full "$mount_point"
cp -r --sparse=always "$from"/. "$mount_point"/
chmod 0666 "$mount_point"/*
# tmpfs keeps nothing back for root: when this stops, no one can allocate.
dd if=/dev/zero of="$mount_point/FILL" bs=4096 status=none 2>/dev/null || true
available=$(df --output=avail "$mount_point" | tail -n 1)
if ((available != 0)); then
    echo "FAIL: the full disk still has $available KiB free" >&2
    exit 1
fi

status=0
"$@" || status=$?
for image in "$from"/*; do
    cp --sparse=always "$mount_point/${image##*/}" "$to/"
done
exit "$status"
