#!/usr/bin/env bash
# The DOS zip holds MVMODAL.COM, MVSHOW.COM, README.TXT and the licence,
# LICENSE.TXT, 8.3 names, the texts with CR LF line ends, and nothing else.
source "$(dirname "$0")/../package/common.sh"
build=$1 version=$2

cpack -G ZIP --config "$build/CPackConfig.cmake" -B "$scratch" >/dev/null
zip=$scratch/mvmodal-$version-dos.zip
[[ -f $zip ]] || fail "no $zip"
files=$(cd "$scratch" && cmake -E tar tf "$zip" | sort)
expected=$(printf '%s\n' README.TXT LICENSE.TXT "${tools[@]/%/.COM}" | sort)
[[ $files == "$expected" ]] || fail "the zip holds:"$'\n'"$files"
mkdir "$scratch/unpacked"
(cd "$scratch/unpacked" && cmake -E tar xf "$zip")
for com in "${tools[@]/%/.COM}"; do
    cmp -s "$scratch/unpacked/$com" "$build/$com" || fail "$com differs from the build's"
done
for text in README.TXT LICENSE.TXT; do
    lines=$(wc -l <"$scratch/unpacked/$text")
    crlf=$(grep -c $'\r$' "$scratch/unpacked/$text")
    ((lines > 0 && lines == crlf)) || fail "$text: $crlf of $lines lines end in CR LF"
done
readme=$scratch/unpacked/README.TXT
cmp -s <(tr -d '\r' <"$scratch/unpacked/LICENSE.TXT") "$(dirname "$0")/../../LICENSE" ||
    fail "LICENSE.TXT is not LICENSE"
grep -q "MVMODAL $version for DOS" "$readme" || fail "README.TXT does not name version $version"
echo "zip: ok"
