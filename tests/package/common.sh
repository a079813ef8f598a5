# Shared by the package tests: fail with a reason, skip with a reason, and a
# sample image whose stamp is checked byte for byte, then read back.
set -euo pipefail

fail() { echo "FAIL: $*" >&2; exit 1; }
skip() { echo "SKIP: $*"; exit 77; }

scratch=$(mktemp -d)
cleanups=("rm -rf '$scratch'")
cleanup() { local c; for c in "${cleanups[@]}"; do eval "$c" || true; done; }
trap cleanup EXIT

# Stamps a sample image with the given MVMODAL command and checks every byte
# after.
check_stamp() {
    local tool="$*" image=$scratch/sample.img
    head -c 61 /dev/urandom >"$image.orig"
    cp "$image.orig" "$image"
    local out
    out=$("$@" "$image" nr8 2>&1) || fail "$tool exited $?: $out"
    [[ -z $out ]] || fail "$tool printed: $out"
    cmp -s "$image" <({ head -c 53 "$image.orig"; printf '\350\0\0\0'; tail -c 4 "$image.orig"; }) ||
        fail "$tool did not stamp the sample as expected"
}

# Reads the sample that check_stamp stamped back with the given MVSHOW
# command.
check_show() {
    local tool="$*" image=$scratch/sample.img out
    out=$("$@" "$image" 2>&1) || fail "$tool exited $?: $out"
    [[ $out == "$image: NR8" ]] || fail "$tool printed: $out"
}

# Whether this machine runs the given MVMODAL by itself: it shows the usage.
runs_directly() {
    local status=0
    "$1" >/dev/null 2>&1 || status=$?
    ((status == 2))
}

# The files under the prefix of an install, which the tarball holds too.
check_tree() {
    local root=$1 what=$2 actual
    local expected="bin/MVMODAL
bin/MVSHOW
share/bash-completion/completions/MVMODAL
share/bash-completion/completions/MVSHOW
share/doc/mvmodal/README.md
share/doc/mvmodal/changelog.gz
share/doc/mvmodal/copyright
share/fish/vendor_completions.d/MVMODAL.fish
share/fish/vendor_completions.d/MVSHOW.fish
share/man/man1/MVMODAL.1.gz
share/man/man1/MVSHOW.1.gz
share/zsh/site-functions/_MVMODAL
share/zsh/site-functions/_MVSHOW"
    actual=$(cd "$root" && find . -type f -o -type l | sed 's|^\./||' | sort)
    [[ $actual == "$expected" ]] || fail "$what holds:"$'\n'"$actual"
}
