#!/usr/bin/env bash
# Installs, with apt-get and quietly, whichever of the Debian packages a build
# needs that this machine lacks; when none is missing it changes nothing and
# does not even update the package lists.
#   install-deps.sh [build|release|all]
#     build    the release build alone (cmake, Ninja, g++)
#     release  that and what the packages are made with
#     all      everything the tests need too (the default; what CI uses),
#              and binfmt_misc set to run the other processors' executables
#              under qemu
set -euo pipefail

build=(cmake ninja-build g++ git)
release=("${build[@]}" dpkg rpm xz-utils gzip
    python3 python3-wheel)                             # the wheels for pip
all=(
    "${release[@]}"
    clang libclang-rt-14-dev                           # the sanitizer build
    libgtest-dev googletest                            # tests, and their sources for cross builds
    strace util-linux                                  # fault injection, setpriv
    man-db groff-base mandoc                           # manual page tests
    lintian rpmlint bash-completion tmux zsh           # package and completion tests
    g++-mingw-w64-x86-64 wine wine64                   # the Windows build and its tests
    qemu-user-static binfmt-support                    # the other Linux architectures, run under qemu
    dosbox mtools                                      # the DOS build's tests, its FAT disk images
    clang-14 lld-14 llvm-14                            # the WASI modules: clang for wasm32,
                                                       #   wasm-ld, llvm-ar (C++ headers from
                                                       #   g++-i686-linux-gnu's)
    chromium chromium-driver python3-selenium          # the web page's tests, headless
    firefox-esr python3-websockets zip unzip           #   (firefox through WebDriver BiDi);
                                                       #   its release zip
    qemu-system-x86 qemu-system-arm qemu-system-misc   # the kernel tier: Debian's own kernels of
    qemu-system-ppc qemu-system-mips                   #   every architecture under qemu,
    busybox-static python3                             #   on an initramfs of busybox,
    e2fsprogs xfsprogs btrfs-progs f2fs-tools          #   over every file system made by its mkfs
    dosfstools exfatprogs ntfs-3g
    python3-pip python3-venv twine                     # the wheels' tests: pip's picks, a venv,
                                                       #   twine check
    skopeo umoci runc podman                           # the container image: picked, unpacked, run
)
# And node (18.17 or later: Debian 12 has 18.19) with npm, for the npm package and its tests: Debian's
# nodejs and npm, unless a node and an npm are already at hand (another
# node's packages would conflict with Debian's npm).
commands=(node:nodejs npm:npm)

# The other Linux architectures, cross-built: a compiler for each cross
# preset of the table of architectures.
scripts=$(dirname "$0")
mapfile -t cross_compilers < <(bash "$scripts/architectures.sh" preset triple |
    awk '$1 ~ /^linux-/ { print "g++-" $2 }')
all+=("${cross_compilers[@]}")

case ${1:-all} in
build) wanted=("${build[@]}") ;;
release) wanted=("${release[@]}") ;;
all) wanted=("${all[@]}") ;;
*) echo "usage: $0 [build|release|all]" >&2; exit 2 ;;
esac

missing=()
for package in "${wanted[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$package")
    fi
done
if [[ ${1:-all} == all ]]; then
    for entry in "${commands[@]}"; do
        command -v "${entry%%:*}" >/dev/null || missing+=("${entry#*:}")
    done
fi
sudo=()
[[ $(id -u) == 0 ]] || sudo=(sudo)
if ((${#missing[@]})); then
    echo "installing: ${missing[*]}"
    "${sudo[@]}" apt-get update -qq
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
        "${missing[@]}" >/dev/null
fi

# The kernel hands the other processors' executables to qemu, so a
# cross-built MVMODAL runs as it would on its own machine. A container may
# not allow it; the tests then run the tool under qemu themselves. An amd64
# kernel runs i386 executables by itself.
[[ ${1:-all} == all ]] || exit 0
binfmt=/proc/sys/fs/binfmt_misc
if [[ ! -e $binfmt/status ]] && ! "${sudo[@]}" mount -t binfmt_misc binfmt_misc "$binfmt" 2>/dev/null; then
    echo "binfmt_misc cannot be mounted here: the tests run cross-built tools under qemu"
    exit 0
fi
# The formats of the architectures the build machine does not run by
# itself; qemu-arm runs armel's executables as well as armhf's.
mapfile -t formats < <(bash "$scripts/architectures.sh" native-on qemu |
    awk '$1 == "-" && !seen[$2]++ { print "qemu-" $2 }')
for format in "${formats[@]}"; do
    [[ $(cat "$binfmt/$format" 2>/dev/null | head -n 1) == enabled ]] ||
        "${sudo[@]}" update-binfmts --enable "$format" 2>/dev/null ||
        echo "cannot enable $format: the tests run that tool under qemu"
done
