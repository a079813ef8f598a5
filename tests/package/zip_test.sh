#!/usr/bin/env bash
# The Windows .zip holds MVMODAL.exe, the README, the Windows notes and the
# licence, and nothing else; MVMODAL.exe carries its version resource and
# its manifest.
source "$(dirname "$0")/common.sh"
build=$1 version=$2

cpack -G ZIP --config "$build/CPackConfig.cmake" -B "$scratch" >/dev/null
zip=$scratch/MVMODAL-$version-windows-x64.zip
[[ -f $zip ]] || fail "no $zip"
files=$(cd "$scratch" && cmake -E tar tf "$zip" | sort)
expected="LICENSE
MVMODAL.exe
README.md
WINDOWS.md"
[[ $files == "$expected" ]] || fail "the zip holds:"$'\n'"$files"
mkdir "$scratch/unpacked"
(cd "$scratch/unpacked" && cmake -E tar xf "$zip")
cmp -s "$scratch/unpacked/LICENSE" "$(dirname "$0")/../../LICENSE" || fail "LICENSE differs"
[[ $(head -c 2 "$scratch/unpacked/MVMODAL.exe") == MZ ]] || fail "MVMODAL.exe is not a Windows program"
exe=$scratch/unpacked/MVMODAL.exe
# The version resource's strings are UTF-16LE.
utf16() { local text=$1 i out=; for ((i = 0; i < ${#text}; i++)); do out+="${text:i:1}\\x00"; done; printf '%s' "$out"; }
for field in FileVersion ProductVersion; do
    LC_ALL=C grep -qaP "$(utf16 "$field")(\\x00)*$(utf16 "$version")" "$exe" ||
        fail "MVMODAL.exe has no $field $version"
done
for setting in '<longPathAware[^>]*>true</longPathAware>' '<requestedExecutionLevel level="asInvoker"'; do
    LC_ALL=C grep -qaE "$setting" "$exe" || fail "MVMODAL.exe's manifest lacks $setting"
done
echo "zip: ok"
