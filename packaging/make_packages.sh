#!/usr/bin/env bash
# Makes the .deb and the tarball from an installed tree (what the install
# put under its prefix), owned by root, with modes that no umask changed and
# time stamps no later than SOURCE_DATE_EPOCH, so that the same commit gives
# the same bytes anywhere.
#   make_packages.sh ROOT SOURCE_DIR OUT_DIR
# The package's facts come in the environment, from packaging/external.cmake:
# MVMODAL_VERSION, _RELEASE, _UNRELEASED (a development version, or empty), _DEBIAN_ARCH, _BUILT_USING, _STATIC, _MAINTAINER,
# _HOMEPAGE, _SUMMARY, _DESCRIPTION, _NO_LIBC.
set -euo pipefail
root=$1 source=$2 out=$3
: "${SOURCE_DATE_EPOCH:?}" "${MVMODAL_VERSION:?}" "${MVMODAL_DEBIAN_ARCH:?}"
export LC_ALL=C TZ=UTC

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The same modes and times for every tree: u=rwX,go=rX, SOURCE_DATE_EPOCH.
settle() {
    chmod -R u=rwX,go=rX "$1"
    find "$1" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
}

# The tarball: the installed tree under one folder, to unpack and run
# anywhere.
name=mvmodal-$MVMODAL_VERSION-linux-$MVMODAL_DEBIAN_ARCH
mkdir "$work/$name"
cp -R "$root/." "$work/$name/"
settle "$work/$name"
tar -C "$work" --sort=name --format=gnu --owner=0 --group=0 --numeric-owner \
    --mtime="@$SOURCE_DATE_EPOCH" --clamp-mtime -cf - "$name" | xz -9e -T1 >"$out/$name.tar.xz"

# The .deb: the same tree under /usr, and what Debian adds to it.
deb=$work/deb
version=$MVMODAL_VERSION-$MVMODAL_RELEASE
doc=$deb/usr/share/doc/mvmodal
mkdir -p "$deb/usr" "$deb/DEBIAN"
cp -R "$root/." "$deb/usr/"
# Debian's zsh looks for a package's completions in vendor-completions.
mv "$deb/usr/share/zsh/site-functions" "$deb/usr/share/zsh/vendor-completions"
awk -v format=debian -v package=mvmodal -v release="$MVMODAL_RELEASE" \
    -v maintainer="$MVMODAL_MAINTAINER" -v unreleased="${MVMODAL_UNRELEASED:-}" \
    -v unreleased_time="$SOURCE_DATE_EPOCH" -f "$source/packaging/changelog.awk" "$source/CHANGELOG.md" |
    gzip -9n >"$doc/changelog.Debian.gz"
mkdir -p "$deb/usr/share/lintian/overrides"
if [[ $MVMODAL_NO_LIBC == ON ]]; then
    cat >"$deb/usr/share/lintian/overrides/mvmodal" <<'OVERRIDE'
# Static on purpose: a static MVMODAL starts in about three quarters of the
# time of a dynamic one, and start-up is most of what a stamp costs. It holds
# no library code at all (it makes its system calls itself), so there is
# nothing inside for a security update to mend. The other tools are built
# and linked the same way.
OVERRIDE
else
    cat >"$deb/usr/share/lintian/overrides/mvmodal" <<'OVERRIDE'
# Static on purpose: a static MVMODAL starts in about three quarters of the
# time of a dynamic one, and start-up is most of what a stamp costs. It does
# hold glibc and compiler-runtime code: glibc's start-up, the wrappers of the
# few system calls a stamp makes, and what glibc links in with them. MVMODAL
# calls nothing else of either, reads no file but the image and no input but
# its arguments and environment; Built-Using names the versions inside, so a
# security update to them can be followed by a rebuild. The other tools are
# built and linked the same way.
OVERRIDE
fi
for tool in "$deb"/usr/bin/*; do
    echo "mvmodal: statically-linked-binary [usr/bin/${tool##*/}]"
done >>"$deb/usr/share/lintian/overrides/mvmodal"
settle "$deb"

depends=
if [[ $MVMODAL_STATIC != ON ]]; then
    rm "$deb/usr/share/lintian/overrides/mvmodal"
    rmdir -p --ignore-fail-on-non-empty "$deb/usr/share/lintian/overrides"
    mkdir "$work/shlibs" "$work/shlibs/debian"
    printf 'Source: mvmodal\n\nPackage: mvmodal\nArchitecture: any\n' >"$work/shlibs/debian/control"
    depends=$(cd "$work/shlibs" && dpkg-shlibdeps -O "$deb"/usr/bin/* 2>/dev/null |
        sed -n 's/^shlibs:Depends=//p')
fi

# Installed-Size as dpkg-gencontrol counts it: each file in KiB rounded up,
# anything else 1.
installed_size=$(find "$deb/usr" -printf '%y %s\n' |
    awk '$1 == "f" { kib += int(($2 + 1023) / 1024); next } { kib += 1 } END { print kib }')
(cd "$deb" && find usr -type f | sort | xargs md5sum) >"$deb/DEBIAN/md5sums"
{
    echo "Package: mvmodal"
    echo "Version: $version"
    echo "Architecture: $MVMODAL_DEBIAN_ARCH"
    echo "Maintainer: $MVMODAL_MAINTAINER"
    echo "Installed-Size: $installed_size"
    [[ -z $depends ]] || echo "Depends: $depends"
    [[ -z ${MVMODAL_BUILT_USING:-} ]] || echo "Built-Using: $MVMODAL_BUILT_USING"
    echo "Section: utils"
    echo "Priority: optional"
    echo "Homepage: $MVMODAL_HOMEPAGE"
    echo "Description: $MVMODAL_SUMMARY"
    # Debian's description: one leading space per line, " ." for an empty one.
    sed 's/^$/./; s/^/ /' <<<"$MVMODAL_DESCRIPTION"
} >"$deb/DEBIAN/control"
settle "$deb/DEBIAN"
dpkg-deb --root-owner-group --threads-max=1 -Zxz --build "$deb" \
    "$out/mvmodal_${version}_$MVMODAL_DEBIAN_ARCH.deb" >/dev/null
