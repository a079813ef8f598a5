#!/usr/bin/env bash
# cmake --install --strip into a DESTDIR staging folder, with a --prefix, puts
# exactly these files there, and the installed MVMODAL stamps. A cross-built
# one runs under the emulator given after the build folder, where the
# machine cannot run it by itself.
source "$(dirname "$0")/common.sh"
build=$1
emulator=("${@:2}")

DESTDIR=$scratch/stage cmake --install "$build" --prefix /opt/mvmodal --strip >/dev/null
root=$scratch/stage/opt/mvmodal

check_tree "$root" "the install"
[[ -z $(find "$scratch/stage" -mindepth 1 -maxdepth 1 ! -name opt) ]] || fail "files outside the prefix"

[[ -x $root/bin/MVMODAL ]] || fail "bin/MVMODAL is not executable"
cmp -s <(gzip -dc "$root/share/man/man1/MVMODAL.1.gz") "$build/MVMODAL.1" || fail "manual page differs"
[[ $(od -A n -t u1 -j 4 -N 4 "$root/share/man/man1/MVMODAL.1.gz" | tr -d ' ') == 0000 ]] ||
    fail "the manual page's gzip header holds a time stamp"
copyright=$root/share/doc/mvmodal/copyright
head -n 1 "$copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
    fail "copyright is not machine-readable"
grep -q '^Source: ' "$copyright" || fail "copyright names no Source"
grep -q '^ Permission is hereby granted' "$copyright" || fail "copyright lacks the licence"
[[ $(gzip -dc "$root/share/doc/mvmodal/changelog.gz") == "$(cat "$(dirname "$0")/../../CHANGELOG.md")" ]] ||
    fail "changelog.gz is not CHANGELOG.md"
tool=("$root/bin/MVMODAL")
if ((${#emulator[@]})) && ! runs_directly "${tool[0]}"; then
    tool=("${emulator[@]}" "${tool[@]}")
fi
check_stamp "${tool[@]}"
echo "install: ok"
