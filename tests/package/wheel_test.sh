#!/usr/bin/env bash
# The wheel of this build's architecture, as pip sees it:
# - it holds every tool of the list as a script, byte for byte the
#   tarball's program, each tool's manual page and the licence, and nothing
#   else; twine check passes on it; docs/releasing.md's table names its tags;
# - in a folder with a wheel of every other architecture of the table, pip
#   download --platform picks it for each machine it is for, with glibc and
#   with musl, as that machine's pip would ask (pip_platforms.py), and
#   where pip asks for manylinux tags it carries no linux_ tag, which PyPI
#   would refuse;
# - from that folder, pip installs it into a venv (on the machine it is
#   for) or a --target folder for that machine (elsewhere), and the
#   commands it puts in bin/ stamp and read back, under the emulator given
#   where the machine cannot run them by themselves.
#   wheel_test.sh PACKAGES VERSION PROCESSOR [EMULATOR...]
source "$(dirname "$0")/common.sh"
packages=$1 version=$2 processor=$3
emulator=("${@:4}")
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)

# Debian's Python and its pip, whatever else is first on PATH.
python=/usr/bin/python3
"$python" -c 'import pip, venv, ensurepip' 2>/dev/null || skip "no python3-pip or python3-venv here"
command -v twine >/dev/null || skip "no twine here"
export PIP_CONFIG_FILE=/dev/null PIP_DISABLE_PIP_VERSION_CHECK=1 PIP_NO_CACHE_DIR=1 PIP_NO_INPUT=1
pip() { "$python" -m pip "$@"; }

pyversion=${version/%"~dev"/.dev0}
wheels=("$packages"/mvmodal-*.whl)
[[ ${#wheels[@]} == 1 && -f ${wheels[0]} ]] || fail "not one wheel in $packages: ${wheels[*]}"
wheel=${wheels[0]} name=${wheels[0]##*/}
[[ $name == "mvmodal-$pyversion-py3-none-"*.whl ]] || fail "the wheel's name: $name"

# What it holds.
data=mvmodal-$pyversion.data info=mvmodal-$pyversion.dist-info
members=$(unzip -Z1 "$wheel")
for tool in "${tools[@]}"; do
    grep -qxF "$data/scripts/$tool" <<<"$members" || fail "the wheel has no script $tool"
    grep -qxF "$data/data/share/man/man1/$tool.1.gz" <<<"$members" ||
        fail "the wheel has no manual page for $tool"
done
expected=$(
    for tool in "${tools[@]}"; do
        printf '%s\n' "$data/scripts/$tool" "$data/data/share/man/man1/$tool.1.gz"
    done
    printf '%s\n' "$info/LICENSE" "$info/METADATA" "$info/RECORD" "$info/WHEEL"
)
[[ $(sort <<<"$members") == "$(sort <<<"$expected")" ]] || fail "the wheel holds:"$'\n'"$members"
mkdir "$scratch/wheel" "$scratch/tarball"
unzip -q "$wheel" -d "$scratch/wheel"
tar -C "$scratch/tarball" --strip-components=1 -xJf "$packages/mvmodal-$version-linux-"*.tar.xz
for tool in "${tools[@]}"; do
    cmp -s "$scratch/wheel/$data/scripts/$tool" "$scratch/tarball/bin/$tool" ||
        fail "the wheel's $tool is not the tarball's"
    cmp -s "$scratch/wheel/$data/data/share/man/man1/$tool.1.gz" \
        "$scratch/tarball/share/man/man1/$tool.1.gz" || fail "the wheel's page for $tool is not the tarball's"
    mode=$(unzip -Z "$wheel" "$data/scripts/$tool" | awk '{print $1}')
    [[ $mode == -rwxr-xr-x ]] || fail "$tool's mode in the wheel: $mode"
done
cmp -s "$scratch/wheel/$info/LICENSE" "$source_dir/LICENSE" || fail "the wheel's LICENSE is not the licence"
grep -qx "Version: $pyversion" "$scratch/wheel/$info/METADATA" || fail "METADATA's version is not $pyversion"
out=$(twine check --strict "$wheel" 2>&1) || fail "twine check:"$'\n'"$out"

# The folder pip chooses from: this wheel, and one named as each other
# architecture's is.
offered=$scratch/offered
mkdir "$offered"
cp "$wheel" "$offered/"
while read -r other; do
    [[ $other == "$processor" ]] && continue
    platforms=$(bash "$source_dir/packaging/wheel/make_wheel.sh" --platforms "$other" | tr ' ' '\n' | sort | paste -sd.)
    cp "$wheel" "$offered/mvmodal-$pyversion-py3-none-$platforms.whl"
done < <(bash "$source_dir/scripts/architectures.sh" processor)
tags=${name#"mvmodal-$pyversion-py3-none-"}
tags=${tags%.whl}
# docs/releasing.md's table of tags says the same.
grep -qE "^\| [a-z0-9]+ \| $processor(, [a-z0-9_]+)* \| \`$tags\` \|\$" "$source_dir/docs/releasing.md" ||
    fail "docs/releasing.md's table of wheels has no row for $processor with $tags"

# The machines it is for: its own, and ARMv6's for armel's ARMv5TE programs.
machines=("$processor")
[[ $processor != armv5tel ]] || machines+=(armv6l)
for machine in "${machines[@]}"; do
    for libc in glibc musl; do
        mapfile -t asked < <("$python" "$here/pip_platforms.py" "$machine" "$libc")
        if [[ $libc == glibc && ${asked[0]} == manylinux* && .$tags. == *.linux_* ]]; then
            fail "pip asks for manylinux tags on $machine, and the wheel carries a linux_ tag: $tags"
        fi
        rm -rf "$scratch/picked"
        out=$(pip download -q --no-index --only-binary=:all: "${asked[@]/#/--platform=}" \
            --find-links "$offered" -d "$scratch/picked" mvmodal 2>&1) ||
            fail "pip on $machine with $libc picks no wheel:"$'\n'"$out"
        picked=$(ls "$scratch/picked")
        [[ $picked == "$name" ]] || fail "pip on $machine with $libc picks $picked, not $name"
    done
done

# Installed as a user there would, the commands run by name.
if [[ $processor == "$(uname -m)" ]]; then
    "$python" -m venv "$scratch/venv"
    out=$("$scratch/venv/bin/pip" install -q --no-index --find-links "$offered" mvmodal 2>&1) ||
        fail "pip install into a venv:"$'\n'"$out"
    bin=$scratch/venv/bin
    for tool in "${tools[@]}"; do
        [[ $(PATH=$bin:/usr/bin:/bin man -w "$tool" 2>/dev/null) == "$scratch/venv/share/man/man1/$tool.1.gz" ]] ||
            fail "man does not find the venv's page for $tool"
    done
else
    mapfile -t asked < <("$python" "$here/pip_platforms.py" "$processor" glibc)
    out=$(pip install -q --no-index --only-binary=:all: "${asked[@]/#/--platform=}" \
        --target "$scratch/target" --find-links "$offered" mvmodal 2>&1) ||
        fail "pip install --target for $processor:"$'\n'"$out"
    bin=$scratch/target/bin
fi
for tool in "${tools[@]}"; do
    [[ -x $bin/$tool ]] || fail "pip put no $tool in bin/"
done
run=()
if ((${#emulator[@]})) && ! runs_directly "$bin/MVMODAL"; then
    run=("${emulator[@]}")
fi
(
    cd "$scratch"
    PATH=$bin:$PATH
    if ((${#run[@]})); then
        check_stamp "${run[@]}" "$bin/MVMODAL"
        check_show "${run[@]}" "$bin/MVSHOW"
    else
        check_stamp MVMODAL
        check_show MVSHOW
    fi
)
how="run directly, by this kernel or the qemu-user its binfmt_misc names"
((${#run[@]} == 0)) || how="run under ${run[*]}"
echo "wheel: ok ($name, $how)"
