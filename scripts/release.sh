#!/usr/bin/env bash
# Builds every release file, for every platform, into OUT_DIR (build/dist
# unless given), with one SHA256SUMS over them all: the Linux packages of
# each architecture (.deb, .rpm, tarball), the Windows zip and the DOS zip,
# the npm package and the web page's zip.
# Each Linux architecture's packages include its wheel for pip
# (packaging/wheel/make_wheel.sh, run by CPack with the .deb).
# And the container image, of every Linux architecture (packaging/oci/).
# No tests are built; run them first (scripts/test-all.sh).
#   release.sh [OUT_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(mkdir -p "${1:-build/dist}" && cd "${1:-build/dist}" && pwd)
work=$out/work
rm -rf "$work" "$out/files"
mkdir -p "$work" "$out/files"

# Every architecture of the table: the build machine's (release) and the
# cross builds.
mapfile -t linux < <(bash scripts/architectures.sh preset)
zips=(windows dos)
for preset in "${linux[@]}" "${zips[@]}"; do
    build=$work/$preset
    cmake --preset "$preset" -B "$build" -DMVMODAL_BUILD_TESTS=OFF >"$build.log" 2>&1 &&
        cmake --build "$build" >>"$build.log" 2>&1 ||
        { cat "$build.log"; echo "release.sh: building $preset failed" >&2; exit 1; }
    if [[ " ${zips[*]} " == *" $preset "* ]]; then
        cpack -G ZIP --config "$build/CPackConfig.cmake" -B "$build/packages" >>"$build.log" 2>&1
        cp "$build"/packages/*.zip "$out/files/"
    else
        cpack -G "RPM;External" --config "$build/CPackConfig.cmake" -B "$build/cpack" >>"$build.log" 2>&1
        find "$build/packages" -maxdepth 1 -type f ! -name SHA256SUMS -exec cp {} "$out/files/" \;
    fi || { cat "$build.log"; echo "release.sh: packaging $preset failed" >&2; exit 1; }
done
# The npm package and the web page, from the WASI build.
build=$work/wasi
cmake --preset wasi -B "$build" -DMVMODAL_BUILD_TESTS=OFF >"$build.log" 2>&1 &&
    cmake --build "$build" >>"$build.log" 2>&1 ||
    { cat "$build.log"; echo "release.sh: building wasi failed" >&2; exit 1; }
cp "$build"/mvmodal-*.tgz "$build"/mvmodal-*-web.zip "$out/files/"

# The container image: one OCI layout, made from every architecture's
# tarball in the table's order, named as its images are (a development
# version's ~ is a - there, as in the npm package).
tarballs=()
for arch in $(bash scripts/architectures.sh debian); do
    tarball=$(compgen -G "$out/files/mvmodal-*-linux-$arch.tar.xz") ||
        { echo "release.sh: no tarball for $arch" >&2; exit 1; }
    tarballs+=("$tarball")
done
version=${tarballs[0]##*/mvmodal-} version=${version%-linux-*}
python3 packaging/oci/make_image.py "$out/files/mvmodal-${version//\~/-}-oci.tar" "${tarballs[@]}" ||
    { echo "release.sh: making the container image failed" >&2; exit 1; }

(cd "$out/files" && find . -maxdepth 1 -type f ! -name SHA256SUMS -printf '%f\n' | LC_ALL=C sort |
    xargs sha256sum) >"$work/SHA256SUMS"
mv "$work/SHA256SUMS" "$out/files/SHA256SUMS"
ls -l "$out/files"
