#!/usr/bin/env bash
# The Windows .zip holds MVMODAL.exe, the README and the licence, and nothing
# else.
source "$(dirname "$0")/common.sh"
build=$1 version=$2

cpack -G ZIP --config "$build/CPackConfig.cmake" -B "$scratch" >/dev/null
zip=$scratch/MVMODAL-$version-windows-x64.zip
[[ -f $zip ]] || fail "no $zip"
files=$(cd "$scratch" && cmake -E tar tf "$zip" | sort)
expected="LICENSE
MVMODAL.exe
README.md"
[[ $files == "$expected" ]] || fail "the zip holds:"$'\n'"$files"
mkdir "$scratch/unpacked"
(cd "$scratch/unpacked" && cmake -E tar xf "$zip")
cmp -s "$scratch/unpacked/LICENSE" "$(dirname "$0")/../../LICENSE" || fail "LICENSE differs"
[[ $(head -c 2 "$scratch/unpacked/MVMODAL.exe") == MZ ]] || fail "MVMODAL.exe is not a Windows program"
echo "zip: ok"
