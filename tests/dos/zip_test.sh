#!/usr/bin/env bash
# The DOS zip holds MVMODAL.COM and README.TXT, 8.3 names, the text with
# CR LF line ends, and nothing else.
source "$(dirname "$0")/../package/common.sh"
build=$1 version=$2

cpack -G ZIP --config "$build/CPackConfig.cmake" -B "$scratch" >/dev/null
zip=$scratch/MVMODAL-$version-dos.zip
[[ -f $zip ]] || fail "no $zip"
files=$(cd "$scratch" && cmake -E tar tf "$zip" | sort)
expected="MVMODAL.COM
README.TXT"
[[ $files == "$expected" ]] || fail "the zip holds:"$'\n'"$files"
mkdir "$scratch/unpacked"
(cd "$scratch/unpacked" && cmake -E tar xf "$zip")
cmp -s "$scratch/unpacked/MVMODAL.COM" "$build/MVMODAL.COM" || fail "MVMODAL.COM differs from the build's"
readme=$scratch/unpacked/README.TXT
lines=$(wc -l <"$readme")
crlf=$(grep -c $'\r$' "$readme")
((lines > 0 && lines == crlf)) || fail "README.TXT: $crlf of $lines lines end in CR LF"
grep -q "MVMODAL $version for DOS" "$readme" || fail "README.TXT does not name version $version"
echo "zip: ok"
