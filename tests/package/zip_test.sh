#!/usr/bin/env bash
# The Windows .zip holds MVMODAL.exe, MVSHOW.exe, the README, the Windows
# notes and the licence, and nothing else; each .exe carries its version
# resource and its manifest.
source "$(dirname "$0")/common.sh"
build=$1 version=$2

cpack -G ZIP --config "$build/CPackConfig.cmake" -B "$scratch" >/dev/null
zip=$scratch/mvmodal-$version-windows-x64.zip
[[ -f $zip ]] || fail "no $zip"
files=$(cd "$scratch" && cmake -E tar tf "$zip" | sort)
expected=$(printf '%s\n' LICENSE README.md WINDOWS.md "${tools[@]/%/.exe}" | sort)
[[ $files == "$expected" ]] || fail "the zip holds:"$'\n'"$files"
mkdir "$scratch/unpacked"
(cd "$scratch/unpacked" && cmake -E tar xf "$zip")
cmp -s "$scratch/unpacked/LICENSE" "$(dirname "$0")/../../LICENSE" || fail "LICENSE differs"
# The version resource's strings are UTF-16LE.
utf16() { local text=$1 i out=; for ((i = 0; i < ${#text}; i++)); do out+="${text:i:1}\\x00"; done; printf '%s' "$out"; }
for tool in "${tools[@]}"; do
    exe=$scratch/unpacked/$tool.exe
    [[ $(head -c 2 "$exe") == MZ ]] || fail "$tool.exe is not a Windows program"
    for field in "FileVersion:$version" "ProductVersion:$version" "OriginalFilename:$tool.exe"; do
        LC_ALL=C grep -qaP "$(utf16 "${field%%:*}")(\\x00)*$(utf16 "${field#*:}")" "$exe" ||
            fail "$tool.exe has no ${field%%:*} ${field#*:}"
    done
    for setting in '<longPathAware[^>]*>true</longPathAware>' '<requestedExecutionLevel level="asInvoker"' \
        "<assemblyIdentity type=\"win32\" name=\"$tool\""; do
        LC_ALL=C grep -qaE "$setting" "$exe" || fail "$tool.exe's manifest lacks $setting"
    done
done
echo "zip: ok"
