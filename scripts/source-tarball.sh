#!/usr/bin/env bash
# Packs the committed tree, and nothing else, as mvmodal-VERSION.tar.xz in
# OUT_DIR (build/source unless given): the same bytes from the same commit,
# whatever is lying in the checkout and whatever the umask. It builds,
# tests and packages without git, with the commit's time stamps.
#   source-tarball.sh [OUT_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-build/source}

version=$(sed -n 's/^ *VERSION \([0-9][0-9.]*\)$/\1/p' CMakeLists.txt | head -n 1)
[[ -n $version ]] || { echo "no VERSION in project() of CMakeLists.txt" >&2; exit 1; }
# Until CHANGELOG.md dates it, the version's development (cmake/version.cmake).
grep -q "^## \[${version//./\\.}\] - [0-9]" CHANGELOG.md || version=$version~dev
mkdir -p "$out"
tarball=$out/mvmodal-$version.tar.xz
git -c tar.umask=022 archive --format=tar --prefix="mvmodal-$version/" HEAD |
    xz -9e -T1 >"$tarball"
echo "$tarball"
