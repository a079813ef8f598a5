#!/usr/bin/env bash
# The DOS zip holds MVMODAL.COM, MVSHOW.COM and README.TXT, 8.3 names, the
# text with CR LF line ends, and nothing else.
source "$(dirname "$0")/../package/common.sh"
build=$1 version=$2

cpack -G ZIP --config "$build/CPackConfig.cmake" -B "$scratch" >/dev/null
zip=$scratch/MVMODAL-$version-dos.zip
[[ -f $zip ]] || fail "no $zip"
files=$(cd "$scratch" && cmake -E tar tf "$zip" | sort)
expected=$(printf '%s\n' README.TXT "${tools[@]/%/.COM}" | sort)
[[ $files == "$expected" ]] || fail "the zip holds:"$'\n'"$files"
mkdir "$scratch/unpacked"
(cd "$scratch/unpacked" && cmake -E tar xf "$zip")
for com in "${tools[@]/%/.COM}"; do
    cmp -s "$scratch/unpacked/$com" "$build/$com" || fail "$com differs from the build's"
done
readme=$scratch/unpacked/README.TXT
lines=$(wc -l <"$readme")
crlf=$(grep -c $'\r$' "$readme")
((lines > 0 && lines == crlf)) || fail "README.TXT: $crlf of $lines lines end in CR LF"
grep -q "MVMODAL $version for DOS" "$readme" || fail "README.TXT does not name version $version"
echo "zip: ok"
