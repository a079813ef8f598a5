#!/usr/bin/env bash
# End to end under wine, on an overlay of the host's: an image the tool
# refuses is never opened for writing, which would copy it up into the upper
# layer though nothing is written. wine's drives are the host's folders, and
# the Windows build meets overlays wherever wine runs in a container.
#
#   overlay_wine_test.sh WINE_RUN WINE MVMODAL.exe
#
# WINE_RUN is tests/wine_run.sh. wineserver, not the tool's own process,
# opens the files: the overlay is mounted where wineserver sees it, in the
# host's mount namespace, and unmounted again. Needs root.
set -euo pipefail
wine_run=$1 wine=$2 tool=$3

((EUID == 0)) || { echo "SKIP: mounting an overlay needs root"; exit 77; }
scratch=$(mktemp -d)
mkdir "$scratch"/{lower,upper,work,merged}
if ! mount -t overlay mvmodal-overlay \
    -o "lowerdir=$scratch/lower,upperdir=$scratch/upper,workdir=$scratch/work" "$scratch/merged"; then
    rm -rf "$scratch"
    echo "SKIP: cannot mount an overlay here"
    exit 77
fi
trap 'umount "$scratch/merged"; rm -rf "$scratch"' EXIT

# The images, made in the lower layer and kept to compare.
head -c 7 /dev/urandom >"$scratch/lower/short.img"
head -c 64 /dev/urandom >"$scratch/lower/locked.img"
head -c 64 /dev/urandom >"$scratch/lower/good.img"
mkdir "$scratch/lower/folder.img"
# No write bit for anyone: wine gives the file the read-only attribute.
chmod 444 "$scratch/lower/locked.img"
cp -a "$scratch/lower" "$scratch/orig"

windows_path() { local path=${1//\//\\}; printf 'Z:%s' "$path"; }

failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }

# check NAME KEYWORD STATUS OUTPUT COPIED: the run's status and output, the
# lower layer's file as it was, and the upper layer's copy there or not.
check() {
    local name=$1 keyword=$2 status=$3 expected=$4 copied=$5
    local path out got=0 before=$failures
    path=$(windows_path "$scratch/merged/$name")
    out=$(bash "$wine_run" "$wine" "$tool" "$path" "$keyword" | od -An -c) || got=$?
    ((got == status)) || fail "$name: exit status $got, not $status"
    [[ $out == "$(printf "$expected" "$path" | od -An -c)" ]] || fail "$name: printed $out"
    if [[ -f $scratch/orig/$name ]]; then
        cmp -s "$scratch/lower/$name" "$scratch/orig/$name" || fail "$name: the lower layer's file changed"
    fi
    if [[ $copied == no && -e $scratch/upper/$name ]]; then
        fail "$name: copied up, though refused"
    elif [[ $copied == yes && ! -e $scratch/upper/$name ]]; then
        fail "$name: stamped, but not copied up: the overlay is not what this test takes it for"
    fi
    ((failures > before)) || echo "ok   $name"
}

check short.img KR8 1 'Error image file %s is shorter than 8 bytes\r\n' no
check locked.img KR8 1 'Error open image file %s\r\n' no
check folder.img KR8 1 'Error open image file %s\r\n' no
check good.img KR8 0 '' yes
cmp -s "$scratch/upper/good.img" <(head -c 56 "$scratch/orig/good.img"; printf '\250\0\0\0'
    tail -c 4 "$scratch/orig/good.img") || fail "good.img: the copy is not stamped KR8"
((failures == 0))
