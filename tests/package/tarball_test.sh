#!/usr/bin/env bash
# The tarball unpacks anywhere, under one folder, and runs from there: its
# MVMODAL stamps and its MVSHOW reads the stamp back with no environment at
# all, their manual pages render, and it holds exactly the programs, the
# pages, the documents and the completions.
source "$(dirname "$0")/common.sh"
packages=$1 version=$2 arch=$3 epoch=$4

name=mvmodal-$version-linux-$arch
tarball=$packages/$name.tar.xz
[[ -f $tarball ]] || fail "no $tarball"
place="$scratch/some place/deeper"
mkdir -p "$place"
tar -C "$place" -xJf "$tarball"
[[ $(ls "$place") == "$name" ]] || fail "the tarball unpacks to: $(ls "$place")"
root=$place/$name

check_tree "$root" "the tarball"
owners=$(tar -tvJf "$tarball" | awk '{print $2}' | sort -u)
[[ $owners == 0/0 ]] || fail "owners in the tarball: $owners"

cd /

check_stamp env -i "$root/bin/MVMODAL"
check_show env -i "$root/bin/MVSHOW"
# Each page's version is the build's, its date the commit's (or
# SOURCE_DATE_EPOCH's), never the day it was built.
for tool in "${tools[@]}"; do
    out=$(env -i "$root/bin/$tool" 2>&1) && fail "$tool with no arguments exited 0"
    [[ $out == *"$tool $version "* ]] || fail "$tool's usage text has no version under its own name: $out"
    th=$(gzip -dc "$root/share/man/man1/$tool.1.gz" | grep '^\.TH ')
    [[ $th == ".TH $tool 1 $(date -u -d "@$epoch" +%F) \"MVMODAL $version\" \"User Commands\"" ]] ||
        fail "$tool's manual page's title line: $th"
done
MANWIDTH=80 man -l "$root/share/man/man1/MVMODAL.1.gz" 2>/dev/null | grep -q 'stamp a model code' ||
    fail "MVMODAL's manual page does not render"
MANWIDTH=80 man -l "$root/share/man/man1/MVSHOW.1.gz" 2>/dev/null | grep -q 'show the model code' ||
    fail "MVSHOW's manual page does not render"
echo "tarball: ok"
