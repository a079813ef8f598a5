#!/usr/bin/env bash
# Makes the wheel of one Linux architecture from an installed tree: every
# tool of the list as the wheel's scripts (pip puts them in the
# environment's bin/), their manual pages under share/man/man1 and the
# licence, with python3-wheel's `wheel pack`. The programs go in as they
# are: static, with no C library, so nothing in the wheel is Python and
# nothing in it depends on the C library of the machine it lands on.
#   make_wheel.sh ROOT SOURCE_DIR OUT_DIR PROCESSOR
#   make_wheel.sh --platforms PROCESSOR    the wheel's platform tags
# PROCESSOR is the row's uname -m. The package's facts come in the
# environment, as for packaging/make_packages.sh: MVMODAL_VERSION,
# MVMODAL_TOOLS (the list of tools, space-separated), _MAINTAINER,
# _HOMEPAGE, _SUMMARY, _DESCRIPTION, and SOURCE_DATE_EPOCH.
set -euo pipefail
export LC_ALL=C TZ=UTC
# Debian's own Python, whatever else is first on PATH.
python=/usr/bin/python3

# The platform tags of the wheel for a machine whose uname -m is $1: those
# pip asks for there, and no more. Where pip offers manylinux tags (Debian
# 12's pip: x86_64, i686, aarch64, armv7l when hard-float, ppc64le, s390x)
# the oldest of them, in both spellings, and musllinux's oldest: the tools
# call no C library, so every glibc and every musl fits, and PyPI would
# take the wheel. Elsewhere pip offers only linux_<uname -m> on glibc, so
# that is the tag: riscv64 (no manylinux in Debian 12's pip), mips and
# mips64 (mipsel's and mips64el's kernels say no byte order). armel's
# binaries are ARMv5TE: they run on ARMv6 too, whose kernels say armv6l;
# an ARMv7 kernel says armv7l, and takes armhf's.
platforms() {
    case $1 in
    x86_64 | i686) echo "manylinux1_$1 manylinux_2_5_$1 musllinux_1_0_$1" ;;
    aarch64 | armv7l | ppc64le | s390x) echo "manylinux2014_$1 manylinux_2_17_$1 musllinux_1_0_$1" ;;
    armv5tel) echo "linux_armv5tel linux_armv6l" ;;
    *) echo "linux_$1" ;;
    esac
}
if [[ ${1:-} == --platforms ]]; then
    platforms "$2"
    exit 0
fi

root=$1 source=$2 out=$3 processor=$4
: "${SOURCE_DATE_EPOCH:?}" "${MVMODAL_VERSION:?}" "${MVMODAL_TOOLS:?}"
read -ra tools <<<"$MVMODAL_TOOLS"

# Python's form of the version (PEP 440): a development version is .dev0,
# which pip orders before the release, as dpkg orders ~dev.
version=${MVMODAL_VERSION/%"~dev"/.dev0}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tree=$work/mvmodal-$version
data=$tree/mvmodal-$version.data
info=$tree/mvmodal-$version.dist-info
mkdir -p "$data/scripts" "$data/data/share/man/man1" "$info"
for tool in "${tools[@]}"; do
    for file in "bin/$tool" "share/man/man1/$tool.1.gz"; do
        [[ -f $root/$file ]] || { echo "make_wheel.sh: no $file in $root" >&2; exit 1; }
    done
    cp "$root/bin/$tool" "$data/scripts/"
    cp "$root/share/man/man1/$tool.1.gz" "$data/data/share/man/man1/"
done
cp "$source/LICENSE" "$info/LICENSE"

# The author is the maintainer, NAME <ADDRESS>.
maintainer=${MVMODAL_MAINTAINER:?}
{
    echo "Metadata-Version: 2.1"
    echo "Name: mvmodal"
    echo "Version: $version"
    echo "Summary: ${MVMODAL_SUMMARY:?}"
    echo "Home-page: ${MVMODAL_HOMEPAGE:?}"
    echo "Author: ${maintainer% <*}"
    echo "Author-email: $maintainer"
    echo "License: MIT"
    echo "Classifier: Environment :: Console"
    echo "Classifier: License :: OSI Approved :: MIT License"
    echo "Classifier: Operating System :: POSIX :: Linux"
    echo "Description-Content-Type: text/plain"
    echo "License-File: LICENSE"
    echo
    echo "${MVMODAL_DESCRIPTION:?}"
    echo
    echo "The wheel holds the static Linux programs for one processor and no"
    echo "Python code; pip puts its commands in the environment's bin/:"
    echo "${tools[*]}."
} >"$info/METADATA"
{
    echo "Wheel-Version: 1.0"
    echo "Generator: mvmodal (packaging/wheel/make_wheel.sh)"
    echo "Root-Is-Purelib: false"
    for platform in $(platforms "$processor"); do
        echo "Tag: py3-none-$platform"
    done
} >"$info/WHEEL"

# Modes that no umask chose; the times are SOURCE_DATE_EPOCH's, which
# `wheel pack` writes for every member, and it adds them in name order.
chmod -R u=rwX,go=rX "$tree"
chmod 755 "$data/scripts/"*
"$python" -m wheel pack "$tree" -d "$out" >/dev/null
