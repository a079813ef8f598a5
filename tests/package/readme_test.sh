#!/usr/bin/env bash
# The README's commands, as a user would paste them, in a stand-in for a
# fresh clone whose build/release is this build: the example at the top,
# the line that tries the build, the batch loop (which stamps and checks
# every image, and stops with a non-zero status at the first that fails,
# leaving the rest alone), the tarball's lines and the wheel's, which make
# the commands run by name from anywhere. The test command is the one CI runs. With
# "install", the .deb's line instead, run as root and undone after.
#   readme_test.sh BUILD README DEBIAN_ARCH [install]
source "$(dirname "$0")/common.sh"
build=$(cd "$1" && pwd) readme=$(realpath "$2") arch=$3 mode=${4:-}
source_dir=$(cd "$(dirname "$0")/../.." && pwd)

# The indented block that holds a line matching the pattern, unindented.
block() {
    awk -v pattern="$1" '/^    / {b = b substr($0, 5) "\n"; if ($0 ~ pattern) hit = 1; next}
                         hit {exit} {b = ""}
                         END {if (hit) printf "%s", b}' "$readme"
}
need_block() {
    local text
    text=$(block "$1")
    [[ -n $text ]] || fail "no block with $1 in $readme"
    printf '%s\n' "$text"
}

# The clone's build/release holds this build's files, and its packages
# another architecture's besides, as a folder of every release file would:
# empty, so that a line that takes one of them fails.
machine=$(dpkg --print-architecture 2>/dev/null || true)
clone=$scratch/clone
release=$clone/build/release
mkdir -p "$release/packages"
for file in "$build"/*; do
    [[ $file == "$build/packages" ]] || ln -s "$file" "$release/"
done
ln -s "$build"/packages/* "$release/packages/"
other=s390x
[[ $machine != s390x ]] || other=arm64
touch "$release/packages/mvmodal_0-1_$other.deb" "$release/packages/mvmodal-0-linux-$other.tar.xz"

# The example: each "$ " line run in turn, the other lines what they print.
check_example() {
    local where=$1 example commands expected out
    example=$(need_block '^    \$ MVMODAL ')
    commands=$(sed -n 's/^\$ //p' <<<"$example")
    expected=$(grep -v '^\$ ' <<<"$example")
    mkdir -p "$where"
    head -c 64 /dev/urandom >"$where/camera.img"
    cp "$where/camera.img" "$where/before.img"
    out=$(cd "$where" && bash -ec "$commands" 2>&1) || fail "the example failed: $out"
    [[ $out == "$expected" ]] || fail "the example printed:"$'\n'"$out"$'\n'"not:"$'\n'"$expected"
    cmp -s "$where/camera.img" <({ head -c 56 "$where/before.img"; printf '\250\0\0\0'
        tail -c 4 "$where/before.img"; }) || fail "the example did not stamp camera.img KR8"
}

if [[ $mode == install ]]; then
    install=$(need_block '^    dpkg -i ')
    [[ -n $machine ]] || skip "not a Debian machine"
    [[ $arch == "$machine" ]] || skip "the $arch package does not install on this $machine machine"
    [[ $(id -u) == 0 ]] || skip "installing a package needs root"
    if dpkg-query -W -f='${Status}' mvmodal 2>/dev/null | grep -q 'install ok installed'; then
        skip "mvmodal is installed on this machine already, not touching it"
    fi
    cleanups+=("dpkg -r mvmodal >/dev/null 2>&1")
    out=$(cd "$clone" && bash -ec "$install" 2>&1) || fail "the .deb's line failed: $out"
    [[ $(command -v MVMODAL) == /usr/bin/MVMODAL ]] || fail "MVMODAL is not installed in /usr/bin"
    check_example "$scratch/installed"
    echo "readme: the .deb's line ok"
    exit 0
fi

export PATH=$build:$PATH
check_example "$scratch/example"

# Trying the build: one line stamps a blank image and dumps it.
try=$(need_block 'build/release/MVMODAL demo.img')
try=$(grep 'build/release/MVMODAL demo.img' <<<"$try")
out=$(cd "$clone" && bash -ec "$try" 2>&1) || fail "trying the build failed: $out"
[[ $out == "$(od -A d -t x1 <(head -c 56 /dev/zero; printf '\250\0\0\0\0\0\0\0'))" ]] ||
    fail "trying the build printed:"$'\n'"$out"

# The test command is what CI runs.
test_command='bash scripts/install-deps.sh && bash scripts/test-all.sh'
[[ $(block 'test-all') == "$test_command" ]] || fail "the README's test command: $(block 'test-all')"
grep -qxF "$test_command" "$source_dir/.ci/run" || fail ".ci/run does not run the README's test command"

# The batch loop.
loop=$(need_block '^    \(for f in ')
run_loop() { (cd "$scratch" && bash -c "$loop") 2>&1; }
mkdir "$scratch/images"
# d\e.img: a name that MVSHOW's line escapes is checked by its model alone.
names=(a b c 'd\e')
for name in "${names[@]}"; do head -c 64 /dev/urandom >"$scratch/images/$name.img"; done
cp -R "$scratch/images" "$scratch/before"
out=$(run_loop) || fail "the loop failed on good images: $out"
[[ -z $out ]] || fail "the loop printed: $out"
for name in "${names[@]}"; do
    cmp -s "$scratch/images/$name.img" <({ head -c 56 "$scratch/before/$name.img"; printf '\324\0\0\0'
        tail -c 4 "$scratch/before/$name.img"; }) || fail "$name.img is not stamped MR4"
done
head -c 7 /dev/urandom >"$scratch/images/b.img"
rm -rf "$scratch/before" && cp -R "$scratch/images" "$scratch/before"
status=0
out=$(run_loop) || status=$?
((status != 0)) || fail "the loop exited 0 past a short image"
[[ $out == "Error image file images/b.img is shorter than 8 bytes" ]] || fail "the loop printed: $out"
cmp -s "$scratch/images/c.img" "$scratch/before/c.img" || fail "the loop went on past the failure"

# The tarball, unpacked in a home of the test's own; then, from another
# folder and with none of the build on PATH, the commands run by name and
# bash finds their completions.
tarball=$(need_block '^    tar -C ')
if [[ $arch != "$machine" ]]; then
    echo "readme: ok; the tarball's lines not run: they name this $machine machine's, not the $arch one"
    exit 0
fi
mkdir -p "$scratch/home" "$scratch/elsewhere"
[[ -f /usr/share/bash-completion/bash_completion ]] || fail "bash-completion is not installed"
out=$(cd "$clone" && env -i HOME="$scratch/home" PATH=/usr/bin:/bin bash -ec "$tarball
cd '$scratch/elsewhere'
command -v MVMODAL MVSHOW
source /usr/share/bash-completion/bash_completion
__load_completion MVMODAL && __load_completion MVSHOW
complete -p MVMODAL MVSHOW | sed 's/ *\$//'" 2>&1) || fail "the tarball's lines failed: $out"
unpacked=$scratch/home/$(basename "$(echo "$build"/packages/mvmodal-*-linux-"$arch".tar.xz)" .tar.xz)
[[ $out == "$unpacked/bin/MVMODAL
$unpacked/bin/MVSHOW
complete -F _MVMODAL MVMODAL
complete -F _MVSHOW MVSHOW" ]] || fail "after the tarball's lines:"$'\n'"$out"
(
    cd "$scratch/elsewhere"
    PATH=$unpacked/bin:/usr/bin:/bin
    check_example "$scratch/elsewhere/example"
)

# The wheel's lines, in a home of their own, with another architecture's
# wheel of the same version beside this one's: pip takes this machine's,
# and the commands run by name from anywhere, their pages found by man.
wheels=("$build"/packages/mvmodal-*.whl)
[[ -f ${wheels[0]} ]] || fail "no wheel in $build/packages"
wheel=${wheels[0]##*/}
other_platforms=$(bash "$source_dir/packaging/wheel/make_wheel.sh" --platforms "$(
    bash "$source_dir/scripts/architectures.sh" debian processor | awk -v other="$other" '$1 == other {print $2}')" |
    tr ' ' '\n' | sort | paste -sd.)
touch "$release/packages/${wheel%%-py3-none-*}-py3-none-$other_platforms.whl"
pip_lines=$(need_block '^    python3 -m venv ')
mkdir -p "$scratch/wheel-home" "$scratch/wheel-elsewhere"
out=$(cd "$clone" && env -i HOME="$scratch/wheel-home" PATH=/usr/bin:/bin PIP_CONFIG_FILE=/dev/null \
    PIP_DISABLE_PIP_VERSION_CHECK=1 PIP_NO_CACHE_DIR=1 bash -ec "$pip_lines
cd '$scratch/wheel-elsewhere'
command -v MVMODAL MVSHOW
man -w MVMODAL MVSHOW" 2>&1) || fail "the wheel's lines failed: $out"
venv=$(sed -n 's|^python3 -m venv ~/||p' <<<"$pip_lines")
[[ -n $venv ]] || fail "the wheel's lines make no venv in the home"
venv=$scratch/wheel-home/$venv
# pip tells what it installed, before.
[[ $(tail -n 4 <<<"$out") == "$venv/bin/MVMODAL
$venv/bin/MVSHOW
$venv/share/man/man1/MVMODAL.1.gz
$venv/share/man/man1/MVSHOW.1.gz" ]] || fail "after the wheel's lines:"$'\n'"$out"
(
    cd "$scratch/wheel-elsewhere"
    PATH=$venv/bin:/usr/bin:/bin
    check_example "$scratch/wheel-elsewhere/example"
)
echo "readme: ok"
