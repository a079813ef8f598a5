#!/usr/bin/env bash
# The source tarball holds the committed tree and nothing else, the same
# bytes each time it is made; unpacked where no git repository is and with
# no git at hand, it builds and packages, and gives the very packages that
# this checkout gives.
#   source_test.sh BUILD VERSION SOURCE_DIR
source "$(dirname "$0")/common.sh"
build=$1 version=$2 source_dir=$3

command -v git >/dev/null || skip "git is not installed: no tarball to make"
top=$(git -C "$source_dir" rev-parse --show-toplevel 2>/dev/null) || skip "$source_dir is not a git checkout"
[[ $(realpath "$top") == $(realpath "$source_dir") ]] || skip "$source_dir lies inside another repository"

tarball=$(bash "$source_dir/scripts/source-tarball.sh" "$scratch/out")
[[ $tarball == "$scratch/out/mvmodal-$version.tar.xz" && -f $tarball ]] || fail "no tarball: $tarball"
again=$(bash "$source_dir/scripts/source-tarball.sh" "$scratch/again")
cmp -s "$tarball" "$again" || fail "two tarballs of one commit differ"
names=$(tar -tJf "$tarball" | grep -v '/$' | sed "s|^mvmodal-$version/||" | sort)
tracked=$(git -C "$source_dir" ls-tree -r --name-only HEAD | sort)
[[ $names == "$tracked" ]] || fail "the tarball holds other files than the commit:"$'\n'"$(diff <(echo "$tracked") <(echo "$names"))"

# No git: a git that always fails stands first on PATH.
mkdir "$scratch/no-git" "$scratch/home" "$scratch/tree"
printf '#!/bin/sh\necho "git called: $*" >&2\nexit 127\n' >"$scratch/no-git/git"
chmod +x "$scratch/no-git/git"
tar -C "$scratch/tree" -xJf "$tarball"
tree=$scratch/tree/mvmodal-$version
log=$(cd "$tree" && env -u SOURCE_DATE_EPOCH HOME="$scratch/home" PATH="$scratch/no-git:$PATH" \
    cmake --workflow --preset release 2>&1) || fail "the tarball's release build failed:"$'\n'"$log"
! grep -q "git called" <<<"$log" || fail "the tarball's build called git:"$'\n'"$(grep "git called" <<<"$log")"
[[ -z $(ls -A "$scratch/home") ]] || fail "the build wrote to HOME: $(ls -A "$scratch/home")"

if [[ -n $(git -C "$source_dir" status --porcelain --untracked-files=no) ]]; then
    echo "source package: ok; the checkout has uncommitted changes, so its packages are not compared"
    exit 0
fi
cmp -s "$tree/build/release/packages/SHA256SUMS" "$build/packages/SHA256SUMS" ||
    fail "the tarball's packages differ from the checkout's:"$'\n'"$(diff "$build/packages/SHA256SUMS" "$tree/build/release/packages/SHA256SUMS")"
echo "source package: ok ($(stat -c %s "$tarball") bytes; the same packages as the checkout's)"
