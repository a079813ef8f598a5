#!/usr/bin/env python3
"""Makes the container image, one OCI image layout in one tar, from the
Linux tarballs (mvmodal-VERSION-linux-ARCH.tar.xz): an image for each
architecture, FROM scratch, holding the tarball's tools (its bin/, which the
install fills from the list of tools), their manual pages and the copyright
file with the licence, with MVMODAL the entry point; and one image index
over them all.

index.json names the image index VERSION (what skopeo and podman load) and
each architecture's manifest VERSION-ARCH (umoci takes one manifest by
name). A development version's ~, which no image reference may hold, is a
- there (1.3.0~dev is 1.3.0-dev), as in the npm package. Everything is written here, with python3's standard library alone,
so that the same tarballs give the same bytes: entries sorted, owned by
root, modes fixed, every time the tarballs' own (SOURCE_DATE_EPOCH's).

    make_image.py OUT.tar TARBALL...
"""
import datetime
import gzip
import hashlib
import io
import json
import os
import re
import sys
import tarfile

# The table of Linux architectures: each Debian architecture's platform.
TABLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "cmake",
                     "linux-architectures.txt")


def platforms():
    """Each row's (architecture, variant or None), by its Debian name."""
    columns, found = None, {}
    with open(TABLE) as table:
        for line in table:
            words = line.split()
            if line.startswith("# debian"):
                columns = words[1:]
            elif words and not line.startswith("#"):
                row = dict(zip(columns, words))
                architecture, _, variant = row["oci"].partition("/")
                found[row["debian"]] = (architecture, variant or None)
    return found


MANIFEST = "application/vnd.oci.image.manifest.v1+json"
INDEX = "application/vnd.oci.image.index.v1+json"
CONFIG = "application/vnd.oci.image.config.v1+json"
LAYER = "application/vnd.oci.image.layer.v1.tar+gzip"
REF_NAME = "org.opencontainers.image.ref.name"


def fail(message):
    sys.exit(f"make_image.py: {message}")


def json_bytes(value):
    return json.dumps(value, sort_keys=True, separators=(",", ":")).encode()


def tar_bytes(entries, epoch):
    """A tar of (name, data or None for a folder, mode), in name order."""
    out = io.BytesIO()
    with tarfile.open(fileobj=out, mode="w", format=tarfile.USTAR_FORMAT) as tar:
        for name, data, mode in sorted(entries, key=lambda entry: entry[0]):
            info = tarfile.TarInfo(name)
            info.mtime = epoch
            info.mode = mode
            info.uid = info.gid = 0
            info.uname = info.gname = "root"
            if data is None:
                info.type = tarfile.DIRTYPE
                tar.addfile(info)
            else:
                info.size = len(data)
                tar.addfile(info, io.BytesIO(data))
    return out.getvalue()


def read_tarball(path):
    """The version, architecture, time and the files the image takes."""
    match = re.fullmatch(r"mvmodal-(.+)-linux-([a-z0-9]+)\.tar\.xz", os.path.basename(path))
    if not match:
        fail(f"not a Linux tarball: {path}")
    version, arch = match.groups()
    top = f"mvmodal-{version}-linux-{arch}"
    tools, pages, licence, epoch = {}, {}, None, None
    with tarfile.open(path, "r:xz") as tar:
        for member in tar:
            if member.name.rstrip("/") == top:
                epoch = int(member.mtime)
            if not member.isfile():
                continue
            name = member.name[len(top) + 1:]
            data = tar.extractfile(member).read()
            if name.startswith("bin/"):
                tools[name[4:]] = data
            elif name.startswith("share/man/man1/"):
                pages[name[len("share/man/man1/"):]] = data
            elif name == "share/doc/mvmodal/copyright":
                licence = data
    if not tools or licence is None or epoch is None:
        fail(f"{path} has no bin/, no copyright file or no top folder")
    for tool in tools:
        if f"{tool}.1.gz" not in pages:
            fail(f"{path} has no manual page for {tool}")
    pages = {page: data for page, data in pages.items() if page[:-len(".1.gz")] in tools}
    return version, arch, epoch, tools, pages, licence


class Layout:
    """The blobs of an OCI image layout, by digest."""

    def __init__(self):
        self.blobs = {}

    def add(self, media_type, data):
        digest = hashlib.sha256(data).hexdigest()
        self.blobs[digest] = data
        return {"mediaType": media_type, "digest": f"sha256:{digest}", "size": len(data)}


def image(layout, version, platform, epoch, tools, pages, licence):
    """The manifest of one architecture's image, its blobs added."""
    architecture, variant = platform
    folders = ["usr", "usr/bin", "usr/share", "usr/share/man", "usr/share/man/man1",
               "usr/share/doc", "usr/share/doc/mvmodal"]
    entries = [(folder + "/", None, 0o755) for folder in folders]
    entries += [(f"usr/bin/{tool}", data, 0o755) for tool, data in tools.items()]
    entries += [(f"usr/share/man/man1/{page}", data, 0o644) for page, data in pages.items()]
    entries.append(("usr/share/doc/mvmodal/copyright", licence, 0o644))
    layer = tar_bytes(entries, epoch)
    layer_descriptor = layout.add(LAYER, gzip.compress(layer, compresslevel=9, mtime=0))
    created = datetime.datetime.fromtimestamp(epoch, datetime.timezone.utc).strftime(
        "%Y-%m-%dT%H:%M:%SZ")
    platform = {"architecture": architecture, "os": "linux"}
    if variant:
        platform["variant"] = variant
    config = dict(platform)
    config.update({
        "created": created,
        "config": {
            "Entrypoint": ["/usr/bin/MVMODAL"],
            "Env": ["PATH=/usr/bin"],
            "WorkingDir": "/",
            "Labels": {
                "org.opencontainers.image.title": "mvmodal",
                "org.opencontainers.image.version": version,
                "org.opencontainers.image.licenses": "MIT",
            },
        },
        "rootfs": {"type": "layers",
                   "diff_ids": [f"sha256:{hashlib.sha256(layer).hexdigest()}"]},
        "history": [{"created": created,
                     "created_by": "packaging/oci/make_image.py"}],
    })
    manifest = {
        "schemaVersion": 2,
        "mediaType": MANIFEST,
        "config": layout.add(CONFIG, json_bytes(config)),
        "layers": [layer_descriptor],
        "annotations": {"org.opencontainers.image.created": created,
                        "org.opencontainers.image.version": version},
    }
    descriptor = layout.add(MANIFEST, json_bytes(manifest))
    descriptor["platform"] = platform
    return descriptor


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__.split("\n\n")[-1].strip())
    out, tarballs = sys.argv[1], sys.argv[2:]
    layout = Layout()
    table = platforms()
    manifests = []
    versions, epochs, arches = set(), set(), []
    for path in tarballs:
        version, arch, epoch, tools, pages, licence = read_tarball(path)
        if arch not in table:
            fail(f"no row for {arch} in {os.path.normpath(TABLE)}")
        if arch in arches:
            fail(f"{arch} given twice")
        versions.add(version)
        epochs.add(epoch)
        arches.append(arch)
        manifests.append((arch, image(layout, version.replace("~", "-"), table[arch], epoch,
                                      tools, pages, licence)))
    if len(versions) != 1 or len(epochs) != 1:
        fail(f"the tarballs are of different versions or times: {versions} {epochs}")
    version, epoch = versions.pop().replace("~", "-"), epochs.pop()
    image_index = {"schemaVersion": 2, "mediaType": INDEX,
                   "manifests": [descriptor for _, descriptor in manifests]}
    top = dict(layout.add(INDEX, json_bytes(image_index)))
    top["annotations"] = {REF_NAME: version}
    named = [top]
    for arch, descriptor in manifests:
        descriptor = dict(descriptor)
        descriptor["annotations"] = {REF_NAME: f"{version}-{arch}"}
        named.append(descriptor)
    entries = [("oci-layout", json_bytes({"imageLayoutVersion": "1.0.0"}), 0o644),
               ("index.json", json_bytes({"schemaVersion": 2, "mediaType": INDEX,
                                          "manifests": named}), 0o644),
               ("blobs/", None, 0o755), ("blobs/sha256/", None, 0o755)]
    entries += [(f"blobs/sha256/{digest}", data, 0o644) for digest, data in layout.blobs.items()]
    data = tar_bytes(entries, epoch)
    with open(out + ".part", "wb") as file:
        file.write(data)
    os.replace(out + ".part", out)


if __name__ == "__main__":
    main()
