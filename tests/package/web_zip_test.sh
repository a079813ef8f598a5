#!/usr/bin/env bash
# The web page's release zip: one folder of its name holding the page as
# built (its core embedded, nothing left to fill in), its README and the
# licence, and nothing else.
#   web_zip_test.sh ZIP PAGE
set -euo pipefail
zip=$1 page=$2
fail() { echo "FAIL: $*"; exit 1; }
name=$(basename "$zip" .zip)
listed=$(unzip -Z1 "$zip" | LC_ALL=C sort)
expected=$(printf '%s\n' "$name/LICENSE" "$name/README.txt" "$name/index.html" | LC_ALL=C sort)
[[ $listed == "$expected" ]] || fail "the zip holds:"$'\n'"$listed"
cmp -s <(unzip -p "$zip" "$name/index.html") "$page" || fail "its index.html is not the page as built"
! grep -q '@MVMODAL' "$page" || fail "the page still has a placeholder"
grep -q '<script id="core" type="application/octet-stream">[A-Za-z0-9+/=]\{100,\}</script>' "$page" ||
    fail "the page holds no core"
echo "web zip: ok"
