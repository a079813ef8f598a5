#!/usr/bin/env bash
# Builds the .deb and checks what it holds and says, for the Debian
# architecture it is built for. Where that is this machine's, also installs
# it, stamps with the installed command, finds its manual page with man, and
# removes it again.
source "$(dirname "$0")/common.sh"
build=$1 version=$2 arch=$3

command -v dpkg-deb >/dev/null || skip "not a Debian machine"

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch" >/dev/null
deb=$scratch/mvmodal_${version}_${arch}.deb
[[ -f $deb ]] || fail "no $deb"

field() { dpkg-deb -f "$deb" "$1"; }
[[ $(field Package) == mvmodal ]] || fail "Package: $(field Package)"
[[ $(field Version) == "$version" ]] || fail "Version: $(field Version)"
[[ $(field Architecture) == "$arch" ]] || fail "Architecture: $(field Architecture)"
[[ $(field Section) == utils ]] || fail "Section: $(field Section)"
[[ -n $(field Maintainer) ]] || fail "no Maintainer"
[[ $(field Description) == *"model code"* ]] || fail "Description: $(field Description)"
[[ -z $(field Depends) ]] || fail "a static MVMODAL depends on $(field Depends)"

files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $NF}' | sort)
expected="./usr/bin/MVMODAL
./usr/share/doc/mvmodal/README.md
./usr/share/doc/mvmodal/copyright
./usr/share/man/man1/MVMODAL.1"
[[ $files == "$expected" ]] || fail "package holds:"$'\n'"$files"

machine=$(dpkg --print-architecture)
[[ $arch == "$machine" ]] || skip "contents ok; not installing the $arch package on this $machine machine"
[[ $(id -u) == 0 ]] || skip "contents ok; installing a package needs root"
if dpkg-query -W -f='${Status}' mvmodal 2>/dev/null | grep -q 'install ok installed'; then
    skip "contents ok; mvmodal is installed on this machine already, not touching it"
fi

cleanups+=("dpkg -r mvmodal >/dev/null 2>&1")
dpkg -i "$deb" >/dev/null
check_stamp /usr/bin/MVMODAL
[[ $(man -w MVMODAL) == /usr/share/man/man1/MVMODAL.1* ]] || fail "man -w MVMODAL: $(man -w MVMODAL)"
man MVMODAL 2>/dev/null | grep -q 'stamp a model code' || fail "man MVMODAL does not show the page"

dpkg -r mvmodal >/dev/null
[[ ! -e /usr/bin/MVMODAL && ! -e /usr/share/man/man1/MVMODAL.1 ]] || fail "files left after removal"
echo "deb: ok"
