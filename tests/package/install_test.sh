#!/usr/bin/env bash
# cmake --install into a DESTDIR staging folder, with a --prefix, puts exactly
# these files there, and the installed MVMODAL stamps. A cross-built one runs
# under the emulator given after the build folder, where the machine cannot
# run it by itself.
source "$(dirname "$0")/common.sh"
build=$1
emulator=("${@:2}")

DESTDIR=$scratch/stage cmake --install "$build" --prefix /opt/mvmodal >/dev/null
root=$scratch/stage/opt/mvmodal

expected="bin/MVMODAL
share/doc/mvmodal/README.md
share/doc/mvmodal/copyright
share/man/man1/MVMODAL.1"
actual=$(cd "$root" && find . -type f -o -type l | sed 's|^\./||' | sort)
[[ $actual == "$expected" ]] || fail "installed files differ:"$'\n'"$actual"
[[ -z $(find "$scratch/stage" -mindepth 1 -maxdepth 1 ! -name opt) ]] || fail "files outside the prefix"

[[ -x $root/bin/MVMODAL ]] || fail "bin/MVMODAL is not executable"
cmp -s "$root/share/man/man1/MVMODAL.1" "$build/MVMODAL.1" || fail "manual page differs"
grep -q 'Permission is hereby granted' "$root/share/doc/mvmodal/copyright" || fail "copyright lacks the licence"
tool=("$root/bin/MVMODAL")
if ((${#emulator[@]})) && ! runs_directly "${tool[0]}"; then
    tool=("${emulator[@]}" "${tool[@]}")
fi
check_stamp "${tool[@]}"
echo "install: ok"
