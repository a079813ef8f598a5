#!/usr/bin/env bash
# The container image as a user gets it: skopeo picks each architecture's
# image out of the index named VERSION and it is the one named VERSION-ARCH,
# with that architecture's platform; umoci unpacks it by that name; it holds
# the list's tools, their manual pages and the copyright file, and nothing
# else; and under runc its MVMODAL, the entry point, stamps an image
# bind-mounted into the container (every byte checked) and its MVSHOW reads
# the stamp back. A processor this machine does not run runs through
# binfmt_misc's qemu, when its format is registered with the F flag (the
# interpreter opened before the container starts).
#   oci_test.sh ARCHIVE VERSION ARCH...     the release's mvmodal-VERSION-oci.tar
#                                           (VERSION as the packages say it)
#   oci_test.sh --tarball TARBALL VERSION ARCH
#                                           an archive made here from one
#                                           build's tarball, as the release does
source "$(dirname "$0")/common.sh"
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)

if [[ $1 == --tarball ]]; then
    archive=$scratch/mvmodal-oci.tar
    python3 "$source_dir/packaging/oci/make_image.py" "$archive" "$2" ||
        fail "make_image.py failed on $2"
    shift 2
else
    archive=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
    shift
fi
version=$1
# What the images are named: a development version's ~ is a - there.
tag=${version//\~/-}
shift
(($#)) || fail "no architecture to test"
[[ -f $archive ]] || fail "no $archive"
for command in skopeo umoci runc python3; do
    command -v "$command" >/dev/null || skip "no $command here (scripts/install-deps.sh installs it)"
done
# Not root: umoci unpacks for a user namespace of its own, and runc runs
# rootless.
umoci_options=() runc_options=(--root "$scratch/runc")
[[ $(id -u) == 0 ]] || umoci_options=(--rootless) runc_options+=(--rootless true)

layout=$scratch/layout
mkdir "$layout"
tar -C "$layout" -xf "$archive"
# A JSON field, by a Python expression over the document j.
json() { python3 -c "import json, sys; j = json.load(open(sys.argv[1])); print($2)" "$1"; }
digest_of() {
    json "$layout/index.json" "' '.join(m['digest'] for m in j['manifests']
        if m.get('annotations', {}).get('org.opencontainers.image.ref.name') == '$1')"
}
[[ $(json "$layout/index.json" "j['manifests'][0]['mediaType']") == application/vnd.oci.image.index.v1+json ]] ||
    fail "index.json's first entry is not an image index"
[[ -n $(digest_of "$tag") ]] || fail "index.json names no $tag"

# The expected tree of an image: the folders, each tool, its page, the licence.
expected=$scratch/expected
{
    printf '%s\n' usr usr/bin usr/share usr/share/doc usr/share/doc/mvmodal \
        usr/share/doc/mvmodal/copyright usr/share/man usr/share/man/man1
    for tool in "${tools[@]}"; do
        echo "usr/bin/$tool"
        echo "usr/share/man/man1/$tool.1.gz"
    done
} | LC_ALL=C sort >"$expected"

# Runs ARGS in the unpacked bundle BUNDLE, with the scratch folder
# bind-mounted at its own path, and prints what it printed.
in_container() {
    local bundle=$1
    shift
    python3 - "$bundle/config.json" "$scratch" "$@" <<'EOF'
import json, sys
path, shared, args = sys.argv[1], sys.argv[2], sys.argv[3:]
config = json.load(open(path))
config["process"]["terminal"] = False
config["process"]["args"] = args
config["mounts"] = [m for m in config["mounts"] if m["destination"] != shared]
config["mounts"].append({"destination": shared, "type": "bind", "source": shared,
                         "options": ["rbind", "rw"]})
json.dump(config, open(path, "w"))
EOF
    runc "${runc_options[@]}" run "${run_options[@]}" --bundle "$bundle" "mvmodal-oci-test-$BASHPID" </dev/null
}

# Whether runc runs a container here at all: as it is, or without
# pivot_root (which a root on an initramfs cannot do); the reason when it
# does not, in runc_failure.
run_options=()
runc_works() {
    local bundle=$1 options
    for options in "" --no-pivot; do
        read -ra run_options <<<"$options"
        runc_failure=$(in_container "$bundle" /usr/bin/MVMODAL 2>&1) || true
        [[ $runc_failure == *"runc run failed"* || $runc_failure == *"level=error"* ]] || return 0
    done
    return 1
}

# Each architecture's row of the table: its qemu, the machine that runs it
# natively, its OCI platform.
declare -A qemu native platform
while read -r arch name native_on oci; do
    qemu[$arch]=$name native[$arch]=$native_on platform[$arch]=$oci
done < <(bash "$source_dir/scripts/architectures.sh" debian qemu native-on oci)

skipped=()
for arch in "$@"; do
    [[ -n ${platform[$arch]:-} ]] || fail "no row for $arch in the table of architectures"
    name=$tag-$arch
    digest=$(digest_of "$name")
    [[ -n $digest ]] || fail "index.json names no $name"
    # The image index holds this manifest under this platform.
    index_blob=$layout/blobs/sha256/$(digest_of "$tag" | sed 's/^sha256://')
    listed=$(json "$index_blob" "' '.join(m['platform']['architecture'] + '/' + m['platform'].get('variant', '')
        for m in j['manifests'] if m['digest'] == '$digest')")
    [[ ${listed%/} == "${platform[$arch]}" ]] ||
        fail "the index lists $name's manifest as \"$listed\", not ${platform[$arch]}"

    # What skopeo picks for this platform out of the index is that manifest.
    IFS=/ read -r goarch variant <<<"${platform[$arch]}"
    picked=$scratch/picked-$arch
    out=$(skopeo copy -q --override-os linux --override-arch "$goarch" \
        ${variant:+--override-variant "$variant"} \
        "oci-archive:$archive:$tag" "oci:$picked:$arch" 2>&1) ||
        fail "skopeo copy for ${platform[$arch]} failed: $out"
    picked_digest=$(json "$picked/index.json" "j['manifests'][0]['digest']")
    [[ $picked_digest == "$digest" ]] ||
        fail "skopeo picks $picked_digest for ${platform[$arch]}, not $name's $digest"
    config=$layout/blobs/sha256/$(json "$layout/blobs/sha256/${digest#sha256:}" "j['config']['digest'][7:]")
    configured=$(json "$config" "j['os'] + ' ' + j['architecture'] + '/' + j.get('variant', '')")
    [[ ${configured%/} == "linux ${platform[$arch]}" ]] ||
        fail "$name's configuration names another platform: $configured"
    [[ $(json "$config" "j['config']['Entrypoint']") == "['/usr/bin/MVMODAL']" ]] ||
        fail "$name's entry point: $(json "$config" "j['config'].get('Entrypoint')")"

    # umoci takes the manifest by its own name.
    bundle=$scratch/bundle-$arch
    out=$(umoci unpack "${umoci_options[@]}" --image "$layout:$name" "$bundle" 2>&1) ||
        fail "umoci unpack $name failed: $out"
    (cd "$bundle/rootfs" && find . -mindepth 1 | sed 's|^\./||' | LC_ALL=C sort) >"$scratch/found"
    diff -u "$expected" "$scratch/found" >"$scratch/diff" ||
        fail "$name does not hold just the list's tools, their pages and the licence (-: missing, +: not on the list):"$'\n'"$(tail -n +3 "$scratch/diff")"
    for tool in "${tools[@]}"; do
        [[ -x $bundle/rootfs/usr/bin/$tool ]] || fail "$name's $tool is not executable"
    done
    gzip -t "$bundle/rootfs/usr/share/man/man1/"*.gz || fail "$name's manual pages are not gzip"
    grep -q 'Permission is hereby granted' "$bundle/rootfs/usr/share/doc/mvmodal/copyright" ||
        fail "$name's copyright file holds no licence"

    # It runs here: natively, or through binfmt_misc with the F flag.
    format=/proc/sys/fs/binfmt_misc/qemu-${qemu[$arch]}
    if [[ ${native[$arch]} != "$(uname -m)" ]] &&
        ! { [[ $(head -n 1 "$format" 2>/dev/null) == enabled ]] && grep -q '^flags:.*F' "$format"; }; then
        skipped+=("$arch: binfmt_misc has no qemu-${qemu[$arch]} with the F flag here, so no container runs it")
        continue
    fi
    if [[ -z ${runc_checked:-} ]]; then
        runc_works "$bundle" || skip "runc runs no container here: $runc_failure"
        runc_checked=1
    fi
    check_stamp in_container "$bundle" /usr/bin/MVMODAL
    check_show in_container "$bundle" MVSHOW
    # The entry point with no arguments, and every tool of the list: the
    # usage, with the version, and a failing exit status.
    for tool in "${tools[@]}"; do
        out=$(in_container "$bundle" "$tool" 2>&1) && fail "$name's $tool with no arguments exited 0"
        [[ $out == *" $version"* ]] || fail "$name's $tool printed no usage with $version: $out"
    done
    echo "$name: ok (${platform[$arch]})"
done
# Every image was checked; the ones that could not run here say why, and a
# test that ran none of them is skipped.
((${#skipped[@]} < $#)) || skip "$(printf '%s; ' "${skipped[@]}")"
for reason in "${skipped[@]}"; do
    echo "not run: $reason"
done
echo "oci: ok"
