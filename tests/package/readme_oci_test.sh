#!/usr/bin/env bash
# The README's container lines, as a user would paste them, in a tree whose
# build/dist/files holds the release: skopeo loads the image into podman,
# whose run of it stamps camera.img of the current folder (every byte
# checked) and reads it back; and skopeo hands docker the amd64 image, the
# very config and layer of the archive's. podman keeps its images in a
# store of the test's own, and its state in a private /run, where a
# stand-in for the docker daemon (tests/package/docker_standin.py) listens
# on docker's socket: no docker runs here.
#   readme_oci_test.sh TREE README
source "$(dirname "$0")/common.sh"
tree=$(cd "$1" && pwd) readme=$(realpath "$2")
here=$(cd "$(dirname "$0")" && pwd)

for command in skopeo podman unshare python3; do
    command -v "$command" >/dev/null || skip "no $command here (scripts/install-deps.sh installs it)"
done
[[ $(id -u) == 0 ]] || skip "a private /run needs root (CI runs as root)"
if [[ -z ${MVMODAL_PRIVATE_RUN:-} ]]; then
    out=$(unshare -m true 2>&1) || skip "no mount namespace of its own here: $out"
    MVMODAL_PRIVATE_RUN=1 exec unshare -m bash "$0" "$@"
fi
mount -t tmpfs -o mode=755 tmpfs /run || fail "no tmpfs over /run"
[[ $(realpath /var/run) == /run ]] || mount -t tmpfs -o mode=755 tmpfs /var/run

# The indented block that holds a line matching the pattern, unindented.
block() {
    local text
    text=$(awk -v pattern="$1" '/^    / {b = b substr($0, 5) "\n"; if ($0 ~ pattern) hit = 1; next}
                         hit {exit} {b = ""}
                         END {if (hit) printf "%s", b}' "$readme")
    [[ -n $text ]] || fail "no block with $1 in $readme"
    printf '%s\n' "$text"
}
podman_lines=$(block 'containers-storage:')
docker_lines=$(block 'docker-daemon:')
oci_line=$(head -n 1 <<<"$podman_lines")
[[ $oci_line == oci=* ]] || fail "the podman block does not begin by naming the archive: $oci_line"

export CONTAINERS_STORAGE_CONF=$scratch/storage.conf
printf '[storage]\ndriver = "vfs"\ngraphroot = "%s"\nrunroot = "%s"\n' \
    "$scratch/storage" /run/containers/storage >"$CONTAINERS_STORAGE_CONF"

image=$tree/camera.img
cleanups+=("rm -f '$image'")
run_podman_lines() {
    head -c 64 /dev/urandom >"$image.orig"
    cp "$image.orig" "$image"
    (cd "$tree" && bash -ec "$podman_lines") 2>&1
}
status=0
out=$(run_podman_lines) || status=$?
if ((status)) && [[ $out == *"error setting rlimit"* ]]; then
    # Where root lacks CAP_SYS_RESOURCE (a VM's sandbox), runc may not give
    # the container the limits podman asks by default: ask for lower ones.
    echo "note: this machine refuses podman's default limits; run again with lower ones"
    export CONTAINERS_CONF=$scratch/containers.conf
    printf '[containers]\ndefault_ulimits = ["nofile=1024:1024", "nproc=1024:1024"]\n' >"$CONTAINERS_CONF"
    status=0
    out=$(run_podman_lines) || status=$?
fi
((status == 0)) || fail "the podman lines exited $status: $out"
[[ $(grep -v '^Copying\|^Getting\|^Writing\|^Storing' <<<"$out") == "/images/camera.img: KR8" ]] ||
    fail "the podman lines printed: $out"
cmp -s "$image" <({ head -c 56 "$image.orig"; printf '\250\0\0\0'; tail -c 4 "$image.orig"; }) ||
    fail "podman's MVMODAL did not stamp camera.img KR8"
rm -f "$image.orig"
echo "readme: the podman lines ok"

# docker: what the daemon is given is the amd64 image of the archive.
received=$scratch/docker-load.tar log=$scratch/docker.log
python3 "$here/docker_standin.py" /var/run/docker.sock "$received" "$log" &
cleanups+=("kill $!")
for _ in $(seq 100); do [[ -S /var/run/docker.sock ]] && break; sleep 0.1; done
[[ -S /var/run/docker.sock ]] || fail "the docker stand-in does not listen: $(cat "$log")"
out=$(cd "$tree" && bash -ec "$oci_line"$'\n'"$docker_lines" 2>&1) || fail "the docker line failed: $out"
[[ $(grep -c images/load "$log") == 1 ]] || fail "the docker stand-in was asked:"$'\n'"$(cat "$log")"
oci=$(echo "$tree"/build/dist/files/mvmodal-*-oci.tar) tag=${oci##*/mvmodal-} tag=${tag%-oci.tar}
mkdir "$scratch/layout" "$scratch/loaded"
tar -C "$scratch/layout" -xf "$oci"
tar -C "$scratch/loaded" -xf "$received"
python3 - "$scratch/layout" "$scratch/loaded" "$tag" <<'EOF' || fail "docker is not given the amd64 image"
import gzip, hashlib, json, sys
layout, loaded, tag = sys.argv[1:4]
blob = lambda digest: open(f"{layout}/blobs/sha256/{digest[7:]}", "rb").read()
named = {m["annotations"]["org.opencontainers.image.ref.name"]: m
         for m in json.load(open(f"{layout}/index.json"))["manifests"]}
manifest = json.loads(blob(named[f"{tag}-amd64"]["digest"]))
config = json.loads(blob(manifest["config"]["digest"]))
[entry] = json.load(open(f"{loaded}/manifest.json"))
problems = []
# docker stores a name of no registry under docker.io/library/, as skopeo
# sends it.
if entry["RepoTags"] not in ([f"mvmodal:{tag}"], [f"docker.io/library/mvmodal:{tag}"]):
    problems.append(f"tagged {entry['RepoTags']}")
if "sha256:" + hashlib.sha256(open(f"{loaded}/{entry['Config']}", "rb").read()).hexdigest() \
        != manifest["config"]["digest"]:
    problems.append("another configuration")
# A layer as the archive holds it (docker takes it compressed) or unpacked.
layers = [open(f"{loaded}/{layer}", "rb").read() for layer in entry["Layers"]]
layers = ["sha256:" + hashlib.sha256(gzip.decompress(layer) if layer[:2] == b"\x1f\x8b" else layer)
          .hexdigest() for layer in layers]
if layers != config["rootfs"]["diff_ids"]:
    problems.append("other layers")
if problems:
    sys.exit("docker is given " + ", ".join(problems))
EOF
echo "readme: the docker line ok (to a stand-in for the daemon)"
