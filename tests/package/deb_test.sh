#!/usr/bin/env bash
# Checks what the .deb holds and says, for the Debian architecture it is
# built for. Where that is this machine's, also installs it, stamps and reads
# the stamp back with the installed commands, finds their manual pages with
# man, and removes it again.
source "$(dirname "$0")/common.sh"
packages=$1 version=$2 arch=$3 no_libc=$4 compiler=$5 maintainer=$6 homepage=$7

# A static MVMODAL holds the C library and the compiler's runtime, unless it
# was built to need no C library: the source packages of the archives the
# compiler links.
built_using=
if [[ $no_libc != ON ]]; then
    built_using=$(for archive in $("$compiler" -print-file-name=libc.a) $("$compiler" -print-libgcc-file-name); do
        dpkg-query -W -f='${source:Package} (= ${source:Version})\n' "$(dpkg -S "$(realpath "$archive")" | cut -d: -f1)"
    done | sort -u | paste -sd, | sed 's/,/, /g')
fi

command -v dpkg >/dev/null || skip "not a Debian machine"

deb=$packages/mvmodal_${version}-1_$arch.deb
[[ -f $deb ]] || fail "no $deb"

field() { dpkg-deb -f "$deb" "$1"; }
[[ $(field Package) == mvmodal ]] || fail "Package: $(field Package)"
[[ $(field Version) == "$version-1" ]] || fail "Version: $(field Version)"
[[ $(field Architecture) == "$arch" ]] || fail "Architecture: $(field Architecture)"
[[ $(field Built-Using) == "$built_using" ]] || fail "Built-Using: $(field Built-Using), not $built_using"
[[ $(field Section) == utils ]] || fail "Section: $(field Section)"
# Both as configured (MVMODAL_MAINTAINER, MVMODAL_HOMEPAGE), the copyright
# file's too.
[[ $(field Maintainer) == "$maintainer" ]] || fail "Maintainer: $(field Maintainer), not $maintainer"
[[ $(field Homepage) == "$homepage" ]] || fail "Homepage: $(field Homepage), not $homepage"
copyright=$(dpkg-deb --fsys-tarfile "$deb" | tar -xOf - ./usr/share/doc/mvmodal/copyright)
grep -qxF "Upstream-Contact: $maintainer" <<<"$copyright" || fail "copyright's Upstream-Contact is not $maintainer"
grep -qxF "Source: $homepage" <<<"$copyright" || fail "copyright's Source is not $homepage"
[[ $(field Description) == *"model code"* ]] || fail "Description: $(field Description)"
[[ -z $(field Depends) ]] || fail "a static MVMODAL depends on $(field Depends)"

files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $NF}' | sort)
# The install's files under /usr, Debian's changelog and lintian's overrides.
expected=$({ package_files vendor-completions; printf '%s\n' share/doc/mvmodal/changelog.Debian.gz \
    share/lintian/overrides/mvmodal; } | sort | sed 's|^|./usr/|')
[[ $files == "$expected" ]] || fail "package holds:"$'\n'"$files"
# Root's, and modes that no umask chose.
modes=$(dpkg-deb -c "$deb" | awk '{print $1, $2}' | sort -u)
[[ $modes == $'-rw-r--r-- root/root\n-rwxr-xr-x root/root\ndrwxr-xr-x root/root' ]] ||
    fail "modes and owners in the package:"$'\n'"$modes"
changelog=$(dpkg-deb --fsys-tarfile "$deb" | tar -xOf - ./usr/share/doc/mvmodal/changelog.Debian.gz | gzip -dc)
[[ $(head -n 1 <<<"$changelog") == "mvmodal ($version-1) unstable; urgency=medium" ]] ||
    fail "changelog.Debian.gz begins: $(head -n 1 <<<"$changelog")"
# Each entry later than the one below it, releases of one day included.
previous=
while read -r stamp; do
    time=$(date -u -d "$stamp" +%s)
    [[ -z $previous || $time -lt $previous ]] ||
        fail "changelog.Debian.gz: an entry of $stamp is not older than the one above it"
    previous=$time
done < <(sed -n 's/^ -- .*  //p' <<<"$changelog")
[[ -n $previous ]] || fail "changelog.Debian.gz has no dated entry"

machine=$(dpkg --print-architecture)
[[ $arch == "$machine" ]] || skip "contents ok; not installing the $arch package on this $machine machine"
[[ $(id -u) == 0 ]] || skip "contents ok; installing a package needs root"
if dpkg-query -W -f='${Status}' mvmodal 2>/dev/null | grep -q 'install ok installed'; then
    skip "contents ok; mvmodal is installed on this machine already, not touching it"
fi

cleanups+=("dpkg -r mvmodal >/dev/null 2>&1")
dpkg -i "$deb" >/dev/null
check_stamp /usr/bin/MVMODAL
check_show /usr/bin/MVSHOW
for tool in "${tools[@]}"; do
    [[ $(man -w $tool) == /usr/share/man/man1/$tool.1.gz ]] || fail "man -w $tool: $(man -w $tool)"
done
man MVMODAL 2>/dev/null | grep -q 'stamp a model code' || fail "man MVMODAL does not show the page"
man MVSHOW 2>/dev/null | grep -q 'show the model code' || fail "man MVSHOW does not show the page"

dpkg -r mvmodal >/dev/null
for tool in "${tools[@]}"; do
    for file in /usr/bin/$tool /usr/share/man/man1/$tool.1.gz; do
        [[ ! -e $file ]] || fail "$file left after removal"
    done
done
echo "deb: ok"
