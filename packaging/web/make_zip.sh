#!/usr/bin/env bash
# make_zip.sh ZIP EPOCH FILE...: the files in one folder named as the zip
# is, dated EPOCH, mode 644, in a fixed order and with no extra fields
# (owners, times beyond DOS's), so that the zip is the same wherever it is
# made.
set -euo pipefail
zip=$1 epoch=$2
shift 2
name=$(basename "$zip" .zip)
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
mkdir "$stage/$name"
cp "$@" "$stage/$name/"
chmod 644 "$stage/$name"/*
chmod 755 "$stage/$name"
TZ=UTC touch -h -d "@$epoch" "$stage/$name"/* "$stage/$name"
rm -f "$zip"
zip=$(cd "$(dirname "$zip")" && pwd)/$(basename "$zip")
(cd "$stage" && LC_ALL=C find "$name" | LC_ALL=C sort | TZ=UTC zip -q -X -D -@ "$zip")
