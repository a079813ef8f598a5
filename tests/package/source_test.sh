#!/usr/bin/env bash
# The source package holds the source tree, at its top, and no build folder
# nor the git repository, whatever builds lie in the checkout.
source "$(dirname "$0")/common.sh"
build=$1 version=$2

cpack --config "$build/CPackSourceConfig.cmake" -B "$scratch" >/dev/null
tarball=$scratch/mvmodal-$version.tar.xz
[[ -f $tarball ]] || fail "no $tarball"
names=$(tar -tJf "$tarball")
for file in CMakeLists.txt CMakePresets.json CHANGELOG.md src/cli/model_table.h packaging/packaging.cmake; do
    grep -qx "mvmodal-$version/$file" <<<"$names" || fail "the source package lacks $file"
done
strays=$(grep -E "^mvmodal-$version/(.*/)?(build|out|\\.git)(/|$)" <<<"$names" | head) || true
[[ -z $strays ]] || fail "the source package holds:"$'\n'"$strays"
echo "source package: ok ($(stat -c %s "$tarball") bytes)"
