# Shared by the package tests: fail with a reason, skip with a reason, and a
# sample image whose stamp is checked byte for byte, then read back.
set -euo pipefail

fail() { echo "FAIL: $*" >&2; exit 1; }
skip() { echo "SKIP: $*"; exit 77; }

# The tools, as the build lists them.
read -ra tools <<<"${MVMODAL_TOOLS:?the list of tools, which the build gives}"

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

# Each tool's files under the prefix, zsh's in share/zsh/ZSH_FOLDER, and the
# package's documents, one a line, sorted.
package_files() {
    local zsh_folder=$1 tool
    {
        for tool in "${tools[@]}"; do
            printf '%s\n' "bin/$tool" "share/bash-completion/completions/$tool" \
                "share/fish/vendor_completions.d/$tool.fish" "share/man/man1/$tool.1.gz" \
                "share/zsh/$zsh_folder/_$tool"
        done
        printf '%s\n' share/doc/mvmodal/README.md share/doc/mvmodal/changelog.gz \
            share/doc/mvmodal/copyright
    } | sort
}

# The files under the prefix of an install, which the tarball holds too.
check_tree() {
    local root=$1 what=$2 actual expected
    expected=$(package_files site-functions)
    actual=$(cd "$root" && find . -type f -o -type l | sed 's|^\./||' | sort)
    [[ $actual == "$expected" ]] || fail "$what holds:"$'\n'"$actual"
}
