#!/usr/bin/env bash
# Makes every release file twice (scripts/release.sh), from two clones of
# the last commit at paths of different lengths, under umasks 022 and 002,
# and compares them byte for byte. Neither build sets SOURCE_DATE_EPOCH:
# both take it from the commit. The second build runs seconds after the
# first, from files dated years before it, so neither the clock nor the
# files' times may show.
# Then the container image of the first build is run, as it is released,
# and loaded as the README says.
set -euo pipefail
cd "$(dirname "$0")/.."

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
unset SOURCE_DATE_EPOCH

build() {
    local umask=$1 clone=$2 file_time=$3
    git clone -q . "$clone"
    [[ -z $file_time ]] || find "$clone" -path "$clone/.git" -prune -o -exec touch -h -d "$file_time" {} +
    (umask "$umask" && cd "$clone" && bash scripts/release.sh) >"$clone.log" 2>&1 ||
        { cat "$clone.log"; echo "FAIL: the release build in $clone failed" >&2; return 1; }
}

a=$scratch/a/mvmodal
b=$scratch/a-much/longer/path/to/another/mvmodal
mkdir -p "$(dirname "$a")" "$(dirname "$b")"
build 022 "$a" ""
build 002 "$b" 2001-02-03T04:05:06

files_a=$a/build/dist/files files_b=$b/build/dist/files
status=0
names_a=$(cd "$files_a" && ls)
names_b=$(cd "$files_b" && ls)
[[ $names_a == "$names_b" ]] || { echo "FAIL: the builds made different files:"; diff <(echo "$names_a") <(echo "$names_b"); exit 1; }
for pattern in SHA256SUMS 'mvmodal_*.deb' 'mvmodal-*.rpm' 'mvmodal-*.tar.xz' 'mvmodal-*-windows-x64.zip' 'mvmodal-*-dos.zip' \
    'mvmodal-*.tgz' 'mvmodal-*-web.zip' \
    'mvmodal-*-oci.tar'; do
    compgen -G "$files_a/$pattern" >/dev/null || { echo "FAIL: no $pattern"; status=1; }
done
# A wheel for every architecture of the table, by its uname -m.
while read -r processor; do
    compgen -G "$files_a/mvmodal-*-py3-none-*_$processor.*whl" >/dev/null ||
        { echo "FAIL: no wheel for $processor"; status=1; }
done < <(bash scripts/architectures.sh processor)

for name in $names_a; do
    if cmp -s "$files_a/$name" "$files_b/$name"; then
        echo "same: $name ($(stat -c %s "$files_a/$name") bytes)"
    else
        echo "FAIL: $name differs between the two builds"
        status=1
    fi
done

# The container image as it is released, every architecture's manifest
# picked, unpacked and run (tests/package/oci_test.sh); each build's own
# package.oci test holds its image to the build's list of tools, which the
# tarballs here hold.
tarball=$(compgen -G "$files_a/mvmodal-*-linux-amd64.tar.xz") || exit 1
version=${tarball##*/mvmodal-} version=${version%-linux-amd64.tar.xz}
tools=$(tar -tJf "$tarball" | sed -n 's|^[^/]*/bin/\(.\)|\1|p')
export MVMODAL_TOOLS=${tools//$'\n'/ }
bash tests/package/oci_test.sh "$files_a/mvmodal-${version//\~/-}-oci.tar" "$version" \
    $(bash scripts/architectures.sh debian) || (($? == 77)) || status=1
# And the README's lines that load it into podman and docker.
bash tests/package/readme_oci_test.sh "$a" "$a/README.md" || (($? == 77)) || status=1
exit $status
