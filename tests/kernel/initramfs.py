"""Debian's own kernel and busybox for one architecture, fetched with
apt-get and unpacked with dpkg-deb (nothing is installed), and the tiny
initramfs the guests boot: busybox, the modules the tests need, the tools
and the driver."""

import lzma
import re
import shutil
import subprocess
from pathlib import Path

# Per Debian architecture: the kernel flavour, qemu's name for the machine
# and how a guest is started there. kernel_arch: the architecture whose
# kernel boots it, where that is another; max_disks: the most virtio disks
# one boot of the machine sees (several boots take the rest).
ARCHES = {
    "amd64": dict(flavour="amd64", qemu="qemu-system-x86_64",
                  machine=["-M", "q35"], console="ttyS0", disk="virtio-blk-pci",
                  preset="ci", vmlinuz="boot/vmlinuz-{v}"),
    "i386": dict(flavour="686-pae", qemu="qemu-system-i386",
                 machine=["-M", "pc"], console="ttyS0", disk="virtio-blk-pci",
                 preset="linux-i386", vmlinuz="boot/vmlinuz-{v}"),
    "arm64": dict(flavour="arm64", qemu="qemu-system-aarch64",
                  machine=["-M", "virt", "-cpu", "cortex-a57"], console="ttyAMA0",
                  disk="virtio-blk-pci", preset="linux-arm64", vmlinuz="boot/vmlinuz-{v}"),
    # Debian 12's armel kernels (marvell, rpi) are for boards qemu does not
    # model with virtio disks; armhf's kernel runs armel's executables, so
    # this row tests armel's binaries, not an armel kernel.
    "armel": dict(flavour="armmp-lpae", kernel_arch="armhf", qemu="qemu-system-arm",
                  machine=["-M", "virt", "-cpu", "cortex-a15"], console="ttyAMA0",
                  disk="virtio-blk-pci", preset="linux-armel", vmlinuz="boot/vmlinuz-{v}"),
    "armhf": dict(flavour="armmp-lpae", qemu="qemu-system-arm",
                  machine=["-M", "virt", "-cpu", "cortex-a15"], console="ttyAMA0",
                  disk="virtio-blk-pci", preset="linux-armhf", vmlinuz="boot/vmlinuz-{v}"),
    "mips64el": dict(flavour="5kc-malta", qemu="qemu-system-mips64el",
                     machine=["-M", "malta", "-cpu", "5KEc"], console="ttyS0",
                     disk="virtio-blk-pci", preset="linux-mips64el", vmlinuz="boot/vmlinuz-{v}",
                     max_disks=3),
    "mipsel": dict(flavour="4kc-malta", qemu="qemu-system-mipsel",
                   machine=["-M", "malta"], console="ttyS0",
                   disk="virtio-blk-pci", preset="linux-mipsel", vmlinuz="boot/vmlinuz-{v}",
                   max_disks=3),
    "ppc64el": dict(flavour="powerpc64le", qemu="qemu-system-ppc64",
                    machine=["-M", "pseries"], console="hvc0",
                    disk="virtio-blk-pci", preset="linux-ppc64el", vmlinuz="boot/vmlinux-{v}"),
    "s390x": dict(flavour="s390x", qemu="qemu-system-s390x",
                  machine=["-M", "s390-ccw-virtio"], console="ttysclp0",
                  disk="virtio-blk-ccw", preset="linux-s390x", vmlinuz="boot/vmlinuz-{v}"),
}

# Architectures MVMODAL is built for that no Debian 12 kernel boots, and why.
NO_KERNEL = {
    "riscv64": "riscv64 is not one of Debian 12's release architectures and apt has no"
               " Debian 12 kernel for it (no linux-image-riscv64): its build stays on"
               " qemu-user, with the other cross builds of scripts/test-all.sh",
}

# Beside its default kernel (6.1), Debian 12's security updates carry a
# newer one for some architectures, through the metapackage
# linux-image-<NEWER>-<flavour>: file systems the default kernel lacks run
# there.
NEWER = "6.12"

# Modules by name; their dependencies come from each module's own modinfo.
# crc32c_generic: ext4, btrfs and f2fs ask the crypto API for crc32c, and
# nothing in the guest could load it on demand.
WANTED = ["virtio_pci", "virtio_blk", "virtio_ccw", "loop", "crc32c_generic",
          "ext4", "xfs", "btrfs", "f2fs", "vfat", "nls_cp437", "nls_iso8859-1",
          "nls_utf8", "nls_ascii", "crc32_generic", "exfat", "ntfs3", "xxhash_generic", "sha256_generic",
          "blake2b_generic"]


class Skip(Exception):
    """The machine cannot run this part; the message says why."""


def host_arch():
    return subprocess.run(["dpkg", "--print-architecture"], capture_output=True,
                          text=True, check=True).stdout.strip()


def apt_options(arch, cache):
    """apt options that reach the archive for a foreign architecture from
    package lists of our own, under the build folder: the host's apt
    state and architectures stay as they are."""
    if arch == host_arch():
        return []
    root = cache / f"apt-{arch}"
    (root / "lists" / "partial").mkdir(parents=True, exist_ok=True)
    (root / "archives" / "partial").mkdir(parents=True, exist_ok=True)
    (root / "status").touch()
    opts = ["-o", f"APT::Architecture={arch}", "-o", f"APT::Architectures::={arch}",
            "-o", f"Dir::State::Lists={root}/lists", "-o", f"Dir::State::status={root}/status",
            "-o", f"Dir::Cache={root}", "-o", "Debug::NoLocking=1",
            "-o", "Dir::Etc::SourceList=/dev/null"]
    stamp = root / "updated"
    if not stamp.exists():
        r = subprocess.run(["apt-get", *opts, "-o", "Acquire::Retries=3", "update", "-qq"],
                           capture_output=True, text=True)
        if r.returncode != 0:
            raise Skip(f"the archive's {arch} package lists are not reachable: "
                       f"{r.stderr.strip()[-300:]}")
        stamp.touch()
    return opts


def fetch(package, arch, cache, dest):
    """Downloads and unpacks one package into dest, once."""
    done = dest / ".unpacked"
    if done.exists():
        return dest
    opts = apt_options(arch, cache)
    debs = cache / "debs"
    debs.mkdir(parents=True, exist_ok=True)
    for old in debs.glob(f"{package}_*_{arch}.deb"):
        old.unlink()
    # A download that fails now and then is not a kernel apt cannot have.
    r = subprocess.run(["apt-get", *opts, "-o", "Acquire::Retries=3", "download", "-qq", f"{package}:{arch}"],
                       cwd=debs, capture_output=True, text=True)
    found = list(debs.glob(f"{package}_*_{arch}.deb"))
    if r.returncode != 0 or not found:
        raise Skip(f"{package}:{arch} cannot be downloaded: {r.stderr.strip()[-300:]}")
    if dest.exists():
        shutil.rmtree(dest)
    dest.mkdir(parents=True)
    subprocess.run(["dpkg-deb", "-x", str(found[0]), str(dest)], check=True)
    found[0].unlink()
    done.touch()
    return dest


def kernel_version(arch, cache, meta):
    """The kernel apt serves for arch now: what the metapackage meta
    (linux-image-<flavour>, or linux-image-<NEWER>-<flavour>) depends on."""
    opts = apt_options(arch, cache)
    r = subprocess.run(["apt-cache", *opts, "depends", meta],
                       capture_output=True, text=True)
    m = re.search(r"Depends: linux-image-(\S+)", r.stdout)
    if not m:
        raise Skip(f"apt offers no {meta} for {arch}")
    return m.group(1)


class Kernel:
    """Debian's kernel for the guests of arch: its default one, or with
    newer, the one of linux-image-<NEWER>-<flavour>."""

    def __init__(self, arch, cache, newer=False):
        self.arch, self.newer = arch, newer
        karch = ARCHES[arch].get("kernel_arch", arch)
        flavour = ARCHES[arch]["flavour"]
        self.meta = f"linux-image-{NEWER}-{flavour}" if newer else f"linux-image-{flavour}"
        self.version = kernel_version(karch, cache, self.meta)
        # The cache of the tier before it kept a kernel a version.
        for old in (cache / karch).glob("linux-image-*"):
            shutil.rmtree(old)
        # A kernel the archive no longer serves goes from the cache.
        kept = cache / karch / "kernels" / self.meta
        kept.mkdir(parents=True, exist_ok=True)
        for old in kept.iterdir():
            if old.name != self.version:
                shutil.rmtree(old)
        self.root = fetch(f"linux-image-{self.version}", karch, cache, kept / self.version)
        self.busybox = fetch("busybox-static", arch, cache, cache / arch / "busybox-static")
        self.image = self.root / ARCHES[arch]["vmlinuz"].format(v=self.version)
        self.config = (self.root / f"boot/config-{self.version}").read_text()
        self.moddir = self.root / "lib/modules" / self.version
        self.modules = {}
        for path in self.moddir.rglob("*.ko*"):
            name = re.sub(r"\.ko(\.xz)?$", "", path.name).replace("-", "_")
            self.modules[name] = path
        # The cache keeps only the modules the tests load: a kernel's
        # modules take 400 MB. Another list of wanted ones fetches anew.
        pruned = self.root / ".pruned"
        if pruned.exists() and pruned.read_text() != " ".join(WANTED):
            shutil.rmtree(self.root)
            self.__init__(arch, cache, newer)
            return
        if not pruned.exists():
            keep = {n for n, _ in self.module_order(WANTED)}
            for name, path in list(self.modules.items()):
                if name not in keep:
                    path.unlink()
                    del self.modules[name]
            pruned.write_text(" ".join(WANTED))

    def page_size(self):
        m = re.search(r"^CONFIG_(?:PAGE_SIZE_|PPC_|ARM64_)(4|16|64)K(?:B|_PAGES)=y", self.config, re.M)
        return int(m.group(1)) * 1024 if m else 4096

    def built_in(self, option):
        return re.search(rf"^CONFIG_{option}=y", self.config, re.M) is not None

    def has(self, option):
        return re.search(rf"^CONFIG_{option}=[ym]", self.config, re.M) is not None

    @staticmethod
    def _read(path):
        data = path.read_bytes()
        # busybox insmod takes plain modules only: xz ones are unpacked here.
        return lzma.decompress(data) if path.name.endswith(".xz") else data

    def _deps(self, data):
        info = {}
        for m in re.finditer(rb"(?:^|\0)(depends|softdep)=([^\0]*)", data):
            info.setdefault(m.group(1).decode(), []).append(m.group(2).decode())
        deps = []
        for d in info.get("depends", []):
            deps += [x for x in d.split(",") if x]
        for s in info.get("softdep", []):
            # "pre: a b post: c": only the pre ones are needed first.
            words = s.split()
            pre = False
            for w in words:
                if w.endswith(":"):
                    pre = w == "pre:"
                elif pre:
                    deps.append(w)
        return [d.replace("-", "_") for d in deps]

    def module_order(self, wanted):
        """The wanted modules that exist, with what they depend on, each
        after its dependencies."""
        order, seen = [], set()

        def visit(name):
            name = name.replace("-", "_")
            if name in seen or name not in self.modules:
                return
            seen.add(name)
            data = self._read(self.modules[name])
            for dep in self._deps(data):
                visit(dep)
            order.append((name, data))

        for w in wanted:
            visit(w)
        return order


def cpio(entries):
    """A newc archive of (path, mode, data) entries; directories have data None."""
    out = bytearray()
    ino = 1

    def header(name, mode, size, nlink):
        nonlocal ino
        fields = [ino, mode, 0, 0, nlink, 0, size, 0, 0, 0, 0, len(name) + 1, 0]
        ino += 1
        h = b"070701" + b"".join(b"%08X" % f for f in fields) + name.encode() + b"\0"
        return h + b"\0" * (-len(h) % 4)

    for path, mode, data in entries:
        if data is None:
            out += header(path, 0o040000 | mode, 0, 2)
        else:
            out += header(path, 0o100000 | mode, len(data), 1)
            out += data + b"\0" * (-len(data) % 4)
    out += header("TRAILER!!!", 0, 0, 1)
    return bytes(out)


def build(kernel, tools, driver, config, extra=()):
    """The initramfs: busybox at /bin, the modules in load order, the tools,
    the driver as /init and its configuration."""
    order = kernel.module_order(WANTED)
    entries = [(d, 0o755, None) for d in ("bin", "dev", "proc", "sys", "mnt", "modules", "tmp")]
    entries.append(("bin/busybox", 0o755, (kernel.busybox / "bin/busybox").read_bytes()))
    for name, data in order:
        entries.append((f"modules/{name}.ko", 0o644, data))
    entries.append(("modules/order", 0o644, "".join(f"{n}\n" for n, _ in order).encode()))
    for name, path in tools.items():
        entries.append((f"bin/{name}", 0o755, Path(path).read_bytes()))
    entries.append(("init", 0o755, Path(driver).read_bytes()))
    entries.append(("tier.conf", 0o644, config.encode()))
    for path, mode, data in extra:
        entries.append((path, mode, data))
    return cpio(entries)


if __name__ == "__main__":
    # initramfs.py ARCH CACHE: fetches that kernel and lists what a guest loads.
    import sys
    k = Kernel(sys.argv[1], Path(sys.argv[2]))
    print(k.version, k.image, " ".join(n for n, _ in k.module_order(WANTED)))
