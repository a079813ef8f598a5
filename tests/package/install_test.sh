#!/usr/bin/env bash
# cmake --install --strip into a DESTDIR staging folder, with a --prefix, puts
# exactly these files there, the installed MVMODAL stamps and the installed
# MVSHOW reads the stamp back. Cross-built ones run under the emulator given
# after the build folder, where the machine cannot run them by themselves.
source "$(dirname "$0")/common.sh"
build=$1
emulator=("${@:2}")

DESTDIR=$scratch/stage cmake --install "$build" --prefix /opt/mvmodal --strip >/dev/null
root=$scratch/stage/opt/mvmodal

check_tree "$root" "the install"
[[ -z $(find "$scratch/stage" -mindepth 1 -maxdepth 1 ! -name opt) ]] || fail "files outside the prefix"

for tool in "${tools[@]}"; do
    [[ -x $root/bin/$tool ]] || fail "bin/$tool is not executable"
    cmp -s <(gzip -dc "$root/share/man/man1/$tool.1.gz") "$build/$tool.1" || fail "$tool's manual page differs"
    [[ $(od -A n -t u1 -j 4 -N 4 "$root/share/man/man1/$tool.1.gz" | tr -d ' ') == 0000 ]] ||
        fail "$tool's manual page's gzip header holds a time stamp"
done
copyright=$root/share/doc/mvmodal/copyright
head -n 1 "$copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
    fail "copyright is not machine-readable"
grep -q '^Source: ' "$copyright" || fail "copyright names no Source"
grep -q '^ Permission is hereby granted' "$copyright" || fail "copyright lacks the licence"
[[ $(gzip -dc "$root/share/doc/mvmodal/changelog.gz") == "$(cat "$(dirname "$0")/../../CHANGELOG.md")" ]] ||
    fail "changelog.gz is not CHANGELOG.md"
run=()
if ((${#emulator[@]})) && ! runs_directly "$root/bin/MVMODAL"; then
    run=("${emulator[@]}")
fi
check_stamp "${run[@]}" "$root/bin/MVMODAL"
check_show "${run[@]}" "$root/bin/MVSHOW"
echo "install: ok"
