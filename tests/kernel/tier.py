"""The kernel tier: both tools end to end on Debian's own kernels, under
qemu-system, on every file system made fresh by its own mkfs, and a power
cut at every write of a stamp. See docs/building.md."""

import argparse
import concurrent.futures
import hashlib
import os
import re
import shutil
import subprocess
import sys
import time
from pathlib import Path

# Nothing is written to the sources' folders.
sys.dont_write_bytecode = True
sys.path.insert(0, str(Path(__file__).parent))
import initramfs  # noqa: E402
import replay  # noqa: E402
from initramfs import ARCHES, NEWER, NO_KERNEL, Skip  # noqa: E402

ROOT = Path(__file__).resolve().parents[2]
DRIVER = Path(__file__).parent / "driver.sh"
# The kernels, busybox, the guests' disks and their consoles.
CACHE = ROOT / "build" / "kernel-tier"
MiB = 1 << 20

# label: (mount type, size in MiB, mkfs command (the image's path last),
# cluster in bytes, FAT, the kernel option it needs)
FILE_SYSTEMS = {
    "ext4": ("ext4", 32, ["mkfs.ext4", "-q", "-F", "-b", "4096"], 4096, 0, "EXT4_FS"),
    "xfs": ("xfs", 300, ["mkfs.xfs", "-q", "-f"], 4096, 0, "XFS_FS"),
    "btrfs": ("btrfs", 128, ["mkfs.btrfs", "-q", "-f"], 4096, 0, "BTRFS_FS"),
    "f2fs": ("f2fs", 64, ["mkfs.f2fs", "-q", "-f"], 4096, 0, "F2FS_FS"),
    "fat12": ("vfat", 4, ["mkfs.vfat", "-F", "12", "-s", "4"], 2048, 1, "VFAT_FS"),
    "fat16": ("vfat", 32, ["mkfs.vfat", "-F", "16", "-s", "4"], 2048, 1, "VFAT_FS"),
    "fat32": ("vfat", 48, ["mkfs.vfat", "-F", "32", "-s", "1"], 512, 1, "VFAT_FS"),
    "exfat": ("exfat", 16, ["mkfs.exfat", "-c", "4096"], 4096, 0, "EXFAT_FS"),
    "ntfs3": ("ntfs3", 16, ["mkfs.ntfs", "-q", "-F", "-Q", "-c", "4096"], 4096, 0, "NTFS3_FS"),
}
# How a power-cut state is mounted where it is not as the others: a cut
# leaves an ntfs3 volume dirty, which it mounts only when forced (and that
# state is the one to check).
STATE_MOUNT = {"ntfs3": "force"}
# The power-cut case whose field straddles two sectors may be torn.
MAY_TEAR = {"straddle"}


def log(*a):
    print(*a, flush=True)


def tools_for(arch, planted=None):
    preset = ARCHES[arch]["preset"]
    build = ROOT / "build" / preset
    if not (build / "MVMODAL").exists() or not (build / "MVSHOW").exists():
        log(f"-- building {preset}")
        subprocess.run(["cmake", "--preset", preset], cwd=ROOT, check=True, stdout=subprocess.DEVNULL)
        subprocess.run(["cmake", "--build", "--preset", preset, "-j4", "--target", "MVMODAL", "MVSHOW"],
                       cwd=ROOT, check=True, stdout=subprocess.DEVNULL)
    tools = {"MVMODAL": build / "MVMODAL", "MVSHOW": build / "MVSHOW"}
    if planted:
        tools["MVMODAL"] = planted
    return tools


def boot_id():
    return Path("/proc/sys/kernel/random/boot_id").read_text().strip()


_accel = {}


def accel(arch, kernel=None):
    """KVM for a guest of the host's own processor where /dev/kvm works and
    a kernel really starts on it, TCG otherwise. Nested KVM can hang a
    guest as its kernel leaves real mode: the probe boots the kernel until
    its first line, a fraction of a second, and gives up after 5 s. Its
    answer holds for the rest of the machine's uptime."""
    if (arch not in ("amd64", "i386") or initramfs.host_arch() != "amd64"
            or os.environ.get("KERNEL_TIER_TCG")):
        return "tcg"
    if "kvm" not in _accel:
        known = CACHE / f"kvm-{boot_id()}"
        if known.exists():
            _accel["kvm"] = known.read_text().strip()
        elif not os.access("/dev/kvm", os.R_OK | os.W_OK):
            _accel["kvm"] = "tcg"
        elif kernel is None:
            return "tcg"
        else:
            t = time.monotonic()
            _accel["kvm"] = "kvm" if kvm_starts(kernel) else "tcg"
            log(f"-- /dev/kvm {'starts' if _accel['kvm'] == 'kvm' else 'does not start'} a kernel here"
                f" (probed in {time.monotonic() - t:.1f} s): amd64 and i386 run under {_accel['kvm']}")
            for old in CACHE.glob("kvm-*"):
                old.unlink()
            known.write_text(_accel["kvm"] + "\n")
    return _accel["kvm"]


def kvm_starts(kernel):
    a = ARCHES[kernel.arch]
    q = subprocess.Popen([a["qemu"], *a["machine"], "-accel", "kvm", "-cpu", "host", "-smp", "1", "-m", "256",
                          "-display", "none", "-monitor", "none", "-serial", "stdio", "-no-reboot",
                          "-kernel", str(kernel.image), "-append", "console=ttyS0 earlyprintk=serial,ttyS0"],
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    seen, deadline = b"", time.monotonic() + 5
    os.set_blocking(q.stdout.fileno(), False)
    while b"Linux version" not in seen and time.monotonic() < deadline and q.poll() is None:
        time.sleep(0.05)
        seen += q.stdout.read() or b""
    q.kill()
    q.wait()
    return b"Linux version" in seen


def boot(kernel, tools, config, disks, work, name, timeout, logged=()):
    """Boots kernel with the driver and config; disks are image paths, the
    ones in logged through blklogwrites into <image>.log. Returns the
    console's text, the seconds it took and the accelerator."""
    a = ARCHES[kernel.arch]
    rd = work / f"{name}.cpio"
    rd.write_bytes(initramfs.build(kernel, tools, DRIVER, config))
    acc = accel(kernel.arch, kernel)
    cmd = [a["qemu"], *a["machine"], "-accel", acc, "-smp", "1", "-m", "768", "-display", "none",
           "-monitor", "none", "-serial", "stdio", "-no-reboot", "-kernel", str(kernel.image),
           "-initrd", str(rd), "-append", f"console={a['console']} panic=-1 quiet loglevel=3"]
    if acc == "kvm":
        cmd += ["-cpu", "host"]
    for i, d in enumerate(disks):
        dev = f"{a['disk']},drive=d{i},serial={Path(d).stem}"
        if d in logged:
            lp = Path(str(d) + ".log")
            lp.write_bytes(b"")
            cmd += ["-blockdev", f"driver=file,filename={d},node-name=f{i},cache.direct=off",
                    "-blockdev", f"driver=file,filename={lp},node-name=l{i}",
                    "-blockdev", f"driver=blklogwrites,file=f{i},log=l{i},node-name=d{i},log-sector-size=512"]
            # qemu merges 6.12's requests into ones whose writes
            # blklogwrites does not log whole: exfat's stamps then left no
            # marks, and so no states to check.
            if kernel.newer:
                dev += ",request-merging=off"
        else:
            cmd += ["-blockdev", f"driver=file,filename={d},node-name=d{i}"]
        # The guest finds each disk by its serial: virtio-ccw disks do not
        # come up in the order given.
        cmd += ["-device", dev]
    t = time.monotonic()
    try:
        r = subprocess.run(cmd, capture_output=True, timeout=timeout)
        out = r.stdout.decode(errors="replace") + r.stderr.decode(errors="replace")
    except subprocess.TimeoutExpired as e:
        out = (e.stdout or b"").decode(errors="replace") + f"\n(timed out after {timeout} s)"
    out = out.replace("\r", "")
    (work / f"{name}.console").write_text(out)
    return out, time.monotonic() - t, acc


# Seconds a boot may take: an emulated guest of every file system takes a
# few minutes on a loaded machine; these only end a guest that hangs.
TIMEOUT = {"tcg": 1800, "kvm": 600}


def make_fs(label, work):
    fstype, mib, mkfs, cluster, fat, _ = FILE_SYSTEMS[label]
    img = work / f"{label}.img"
    if img.exists():
        img.unlink()
    with open(img, "wb") as f:
        f.truncate((mib + 1) * MiB)  # one MiB past the file system holds the marks
    fs_img = work / f"{label}.fs"
    with open(fs_img, "wb") as f:
        f.truncate(mib * MiB)
    r = subprocess.run([*mkfs, str(fs_img)], capture_output=True, text=True,
                       env={**os.environ, "LC_ALL": "C"})
    if r.returncode != 0:
        raise RuntimeError(f"{mkfs[0]} failed: {r.stdout}{r.stderr}")
    fd = os.open(img, os.O_RDWR)
    replay.copy_sparse(str(fs_img), None, mib * MiB, dst_fd=fd)
    os.close(fd)
    base = work / f"{label}.base"
    os.replace(fs_img, base)  # the disk as the guest found it, for the replay
    return img, base, mib * MiB


def results(out):
    passed, failed, notes = [], [], []
    for line in out.splitlines():
        m = re.match(r"KT (PASS|FAIL|NOTE) (\S+) (.*)", line)
        if m:
            {"PASS": passed, "FAIL": failed, "NOTE": notes}[m.group(1)].append((m.group(2), m.group(3)))
    return passed, failed, notes


def power_cuts(kernel, tools, labels, out, work, fs_sizes, timeout):
    """Builds every state of each logged stamp and checks them in one more
    guest. Returns {label: [built, checked, failures, torn]} and failure
    lines."""
    statedisk = work / "states.img"
    fd = os.open(statedisk, os.O_RDWR | os.O_CREAT | os.O_TRUNC, 0o644)
    conf = ["mode check"]
    meta = []  # (label, case, must be new)
    offset = 0
    counts = {}
    problems = []
    for label in labels:
        img, base, fs_bytes = fs_sizes[label]
        entries, ss = replay.read_log(str(img) + ".log")
        mk = replay.marks(entries, fs_bytes, ss)
        counts[label] = [0, 0, 0, 0, 0.0]
        disk = replay.Disk(str(base), str(work / f"{label}.work"), fs_bytes)
        applied_to = 0
        opened = {}
        for pos, text in mk:
            words = text.split()
            if words[0] == "BEGIN":
                opened[words[2]] = pos
                continue
            case = words[2]
            begin = opened.pop(case)
            end_flush = next((i for i in range(pos, len(entries)) if entries[i][0] == "flush"), len(entries) - 1)
            start = next(i for i in range(begin, len(entries)) if entries[i][0] == "flush") + 1
            key = f"{label}/{case}"
            listing = files_for(out, label, case)
            old, new, size, path = listing["image"]
            conf.append(f"file {key} {old},{new} {path}")
            for md5, p in listing["files"]:
                if p != path:
                    conf.append(f"file {key} {md5} {p}")
            sts = replay.states(entries, ss, fs_bytes, start, pos, end_flush)
            seen = {}
            for st_start, writes, done in sts:
                while applied_to < st_start:
                    kind, w = entries[applied_to]
                    if kind == "write":
                        disk.apply(w, ss)
                    applied_to += 1
                # What the state changes, sector by sector, against the disk
                # at the last flush: states that change the same are one.
                diff = {}
                for w, part in writes:
                    n_sec = len(w.data) // ss if part is None else part
                    for k in range(n_sec):
                        sec = w.sector + k
                        if sec * ss >= fs_bytes:
                            break
                        diff[sec] = w.data[k * ss:(k + 1) * ss]
                for sec in list(diff):
                    if os.pread(disk.fd, ss, sec * ss) == diff[sec]:
                        del diff[sec]
                sig = (st_start, frozenset((sec, hashlib.sha1(d).digest()) for sec, d in diff.items()))
                if sig in seen:
                    n = seen[sig]
                    meta[n] = (label, case, meta[n][2] or done)
                    continue
                region = (fs_bytes + MiB - 1) // MiB * MiB
                os.ftruncate(fd, offset + region)
                replay.copy_sparse(disk.path, None, fs_bytes, dst_offset=offset, dst_fd=fd)
                for sec, d in diff.items():
                    os.pwrite(fd, d, offset + sec * ss)
                n = len(meta)
                seen[sig] = n
                conf.append(f"state {n} {FILE_SYSTEMS[label][0]} {STATE_MOUNT.get(label, '-')} {offset} {key}")
                meta.append((label, case, done))
                offset += region
                counts[label][0] += 1
        os.close(disk.fd)
        os.unlink(disk.path)
    os.close(fd)
    if not meta:
        return counts, ["no power-cut states were built: the guest wrote no marks"], 0
    checked, t, _ = boot(kernel, tools, "\n".join(conf) + "\n", [statedisk], work, "check", timeout)
    seen, last = set(), None
    for line in checked.splitlines():
        m = re.match(r"KT CHECKSTART ([\d.]+)", line)
        if m:
            last = float(m.group(1))
        m = re.match(r"KT STATE (\d+) ([\d.]+) (.*)", line)
        if not m:
            continue
        n, res = int(m.group(1)), m.group(3).split()
        label, case, done = meta[n]
        seen.add(n)
        c = counts[label]
        # The guest's clock: each state's check took from the one before.
        at = float(m.group(2))
        c[4] += at - last if last is not None else 0.0
        last = at
        c[1] += 1
        bad = [r for r in res if r.startswith("FAIL")]
        torn = [r for r in res if r.startswith("torn")]
        if bad or res[:1] != ["ok"]:
            c[2] += 1
            problems.append(f"{label} {case} state {n}: {' '.join(res)}")
        elif torn:
            if case in MAY_TEAR:
                c[3] += 1
            else:
                c[2] += 1
                problems.append(f"{label} {case} state {n}: the field is torn: {' '.join(res)}")
        elif done and "new" not in res:
            c[2] += 1
            problems.append(f"{label} {case} state {n}: the tool had returned, the field holds the old code")
    missing = [n for n in range(len(meta)) if n not in seen]
    if missing:
        problems.append(f"{len(missing)} states were never checked; the checker's console:\n" + checked[-3000:])
        for n in missing:
            counts[meta[n][0]][2] += 1
    statedisk.unlink()
    return counts, problems, t


def files_for(out, label, case):
    """What the guest listed of the case on file system label."""
    lines = out.splitlines()
    cur_fs, listing = None, None
    for line in lines:
        m = re.match(r"KT (PASS|FAIL|NOTE) (\S+) ", line)
        if m:
            cur_fs = m.group(2)
        m = re.match(r"KT FSBEGIN (\S+)", line)
        if m:
            cur_fs = m.group(1)
        if cur_fs != label:
            continue
        m = re.match(r"KT IMAGE (\S+) (\S+) (\S+) (\d+) (\S+)", line)
        if m and m.group(1) == case:
            listing = {"image": m.groups()[1:], "files": []}
        m = re.match(r"KT FILE (\S+) (\S+) (.*)", line)
        if m and m.group(1) == case and listing is not None:
            listing["files"].append((m.group(2), m.group(3)))
    return listing


class Job:
    """One boot of one kernel over a group of file systems (and, with the
    power cuts, the guest that checks their states)."""

    def __init__(self, arch, kernel, labels, crash, name):
        self.arch, self.kernel, self.labels, self.crash, self.name = arch, kernel, labels, crash, name


def lacks(kernel, label):
    """Why kernel cannot run file system label, or None."""
    opt = FILE_SYSTEMS[label][5]
    if not kernel.has(opt):
        return f"Debian's {kernel.version} kernel is built without {opt}"
    if label == "f2fs" and kernel.page_size() != 4096:
        # Debian 12's mkfs.f2fs makes 4 KiB blocks, and 6.1's f2fs takes
        # only 4 KiB pages: on ppc64el's 6.1 it refuses to load.
        return (f"Debian's {kernel.version} kernel has {kernel.page_size() // 1024} KiB pages, where its f2fs"
                f" does not load (\"F2FS not supported on PAGE_SIZE({kernel.page_size()}) != 4096\")")
    return None


def plan(arch, labels, crash, cache):
    """The boots of one architecture, and the file systems it skips with
    why. Each file system runs on Debian 12's default kernel where that
    can run it, on the newer one otherwise; a machine that sees few disks
    gets several boots."""
    default = initramfs.Kernel(arch, cache)
    newer = None  # fetched only for a file system the default kernel cannot run
    groups, skipped = {}, []
    for label in labels:
        mk = FILE_SYSTEMS[label][2][0]
        if not shutil.which(mk):
            skipped.append(f"{label}: {mk} is not installed (scripts/install-deps.sh installs it)")
            continue
        kernel, why = default, lacks(default, label)
        if why:
            kernel = None
            if newer is None:
                try:
                    newer = initramfs.Kernel(arch, cache, newer=True)
                except Skip as e:
                    newer = e
            if isinstance(newer, Skip):
                why += f", and {newer}"
            elif lacks(newer, label):
                why += f"; {lacks(newer, label)}"
            else:
                kernel = newer
        if kernel is None:
            skipped.append(f"{label}: {why}")
            continue
        groups.setdefault(kernel.version, (kernel, []))[1].append(label)
    jobs = []
    for kernel, group in groups.values():
        n = ARCHES[arch].get("max_disks", len(group))
        for i in range(0, len(group), n):
            jobs.append(Job(arch, kernel, group[i:i + n], crash, f"{kernel.version}-{i // n + 1}"))
    return jobs, skipped


def run_job(job, tools, run, quiet=False):
    """Boots one job: returns (ok, summary lines)."""
    t0 = time.monotonic()
    arch, kernel, crash = job.arch, job.kernel, job.crash
    work = CACHE / arch / run / job.name
    if work.exists():
        shutil.rmtree(work)
    work.mkdir(parents=True)
    summary = []
    fs_sizes, config = {}, [f"mode {'all' if crash else 'e2e'}"]
    for i, label in enumerate(job.labels):
        img, base, fs_bytes = make_fs(label, work)
        fs_sizes[label] = (img, base, fs_bytes)
        dev = "vd" + chr(ord("a") + i)
        config.append(f"disk {dev} {label} {FILE_SYSTEMS[label][0]} {FILE_SYSTEMS[label][3]} "
                      f"{FILE_SYSTEMS[label][4]} {fs_bytes // 4096} rw")
    disks = [fs_sizes[label][0] for label in job.labels]
    timeout = TIMEOUT[accel(arch, kernel)]
    out, t, acc = boot(kernel, tools, "\n".join(config) + "\n", disks, work, "e2e", timeout,
                       logged=disks if crash else ())
    passed, failed, notes = results(out)
    ok = bool(passed) and not failed and "KT DONE" in out
    by_fs = {label: [0, 0] for label in job.labels}
    took = {}
    for m in re.finditer(r"KT FSBEGIN (\S+) ([\d.]+)\n(?:.*\n)*?KT FSEND \1 ([\d.]+)", out):
        took[m.group(1)] = float(m.group(3)) - float(m.group(2))
    for fs, _ in passed:
        if fs in by_fs:
            by_fs[fs][0] += 1
    for fs, _ in failed:
        by_fs.setdefault(fs, [0, 0])[1] += 1
    summary.append(f"{arch}: Debian kernel {kernel.version} under {ARCHES[arch]['qemu']} ({acc}),"
                   f" guest {t:.0f} s")
    for label in job.labels:
        p, f = by_fs[label]
        summary.append(f"  {label:6} {p} cases passed, {f} failed"
                       + (f", {took[label]:.0f} s" if label in took else ""))
    for fs, what in failed:
        summary.append(f"  FAIL {fs} {what}")
    if not quiet:
        for fs, what in notes:
            summary.append(f"  note {fs}: {what}")
    if "KT DONE" not in out or not passed:
        summary.append("  the guest did not finish; its console:\n" + out[-4000:])
        ok = False
    elif failed and not quiet:
        rest = [x for x in out.splitlines() if not x.startswith(("KT PASS", "KT FAIL", "KT NOTE", "KT FILE", "KT IMAGE"))]
        summary.append("  the rest of the guest's console:\n    " + "\n    ".join(rest[-40:]))
    if crash and "KT DONE" in out:
        counts, problems, tc = power_cuts(kernel, tools, job.labels, out, work, fs_sizes, timeout)
        summary.append(f"  power cuts (checker guest {tc:.0f} s): states built, checked, failures, torn")
        for label in job.labels:
            b, c, f, torn, secs = counts.get(label, [0, 0, 0, 0, 0.0])
            summary.append(f"  {label:6} {b} built, {c} checked, {f} failures"
                           + (f", {torn} torn (field across two sectors)" if torn else "")
                           + f", {secs:.0f} s")
            if b == 0 or c != b:
                ok = False
        for p in problems[:20]:
            summary.append(f"  FAIL {p}")
        if problems:
            ok = False
    if ok or run != "run":
        # The disks and their logs take a GB; the consoles stay. A
        # planted run fails by design: its disks go too.
        for f in work.iterdir():
            if f.suffix != ".console":
                f.unlink()
    return ok, summary, time.monotonic() - t0


# The planted faults: one line of a copy of the sources changed, so the
# shipped sources carry nothing of them.
PLANTS = {
    "noflush": ("src/platform/linux/file_access.cpp", "retrying([&] { return sys::sync_data(fd_of(handle_)); });",
                "retrying([&] { return 0 * fd_of(handle_); });"),
    "offbyone": ("src/stamp/image_stamp.cpp", "const std::uint64_t offset = shape->size - trailer_size;",
                 "const std::uint64_t offset = shape->size - trailer_size + 1;"),
}


_planted_copies = set()


def planted_build(cache, name, arch):
    """MVMODAL built for arch from a copy of the sources with the fault in."""
    path, old, new = PLANTS[name]
    src = cache / f"planted-{name}"
    if name not in _planted_copies:
        # A fresh copy once a run; each architecture's build beside it.
        _planted_copies.add(name)
        if src.exists():
            shutil.rmtree(src)
        src.mkdir(parents=True)
        files = subprocess.run(["git", "ls-files", "-z"], cwd=ROOT, capture_output=True, check=True).stdout
        for f in files.decode().split("\0"):
            if f and (ROOT / f).is_file():
                (src / f).parent.mkdir(parents=True, exist_ok=True)
                shutil.copy2(ROOT / f, src / f)
        text = (src / path).read_text()
        if text.count(old) != 1:
            raise RuntimeError(f"the planted fault {name} no longer applies: {path} has no '{old}'")
        (src / path).write_text(text.replace(old, new))
    preset = "release" if arch == "amd64" else ARCHES[arch]["preset"]
    log(f"-- building {preset} with the planted fault {name}")
    subprocess.run(["cmake", "--preset", preset], cwd=src, check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", "--preset", preset, "-j4", "--target", "MVMODAL"], cwd=src,
                   check=True, stdout=subprocess.DEVNULL)
    return src / "build" / preset / "MVMODAL"


def jobs_default():
    try:
        cpus = len(os.sched_getaffinity(0))
    except AttributeError:
        cpus = os.cpu_count() or 1
    # Each guest runs on one processor; more than 4 at once only crowd
    # the memory (768 MiB each).
    return max(1, min(cpus, 4))


def main():
    every = list(ARCHES) + list(NO_KERNEL)
    prog = os.environ.get("KERNEL_TIER_PROG", "kernel-tier.sh")
    p = argparse.ArgumentParser(prog=prog, description=__doc__ + (
        " The architectures: " + ", ".join(every) + f" ({', '.join(NO_KERNEL)} has no Debian 12 kernel"
        " and is skipped with the reason)."))
    p.add_argument("--arch", action="append", metavar="ARCHES",
                   help="comma-separated, of " + ", ".join(every) + " (default all)")
    p.add_argument("--fs", action="append", metavar="FILE_SYSTEMS",
                   help="comma-separated, of " + ", ".join(FILE_SYSTEMS) + " (default all)")
    p.add_argument("--no-power-cuts", action="store_true",
                   help="leave out the power cuts (which run on amd64)")
    p.add_argument("--planted", nargs="?", const="", metavar="ARCHES",
                   help="also show that planted faults fail (on the architectures given, default those of the run)")
    p.add_argument("--jobs", type=int, default=int(os.environ.get("KERNEL_TIER_JOBS", 0)) or jobs_default(),
                   help="guests at once (default: the processors this may run on, at most 4)")
    a = p.parse_args()
    arches = [x for v in (a.arch or [",".join(every)]) for x in v.split(",")]
    labels = [x for v in (a.fs or [",".join(FILE_SYSTEMS)]) for x in v.split(",")]
    for x in arches:
        if x not in every:
            p.error(f"unknown architecture {x}")
    for x in labels:
        if x not in FILE_SYSTEMS:
            p.error(f"unknown file system {x}")
    chosen = None
    if a.planted is not None:
        chosen = a.planted.split(",") if a.planted else arches
        for x in chosen:
            if x not in every:
                p.error(f"unknown architecture {x}")
    cache = CACHE
    cache.mkdir(parents=True, exist_ok=True)
    t0 = time.monotonic()

    # First, one at a time: the kernels from apt, the tools and the
    # planted builds. Then the guests, --jobs at once.
    runs = []  # (what, arch, jobs, tools, run)
    skips = {}
    for arch in arches:
        if arch in NO_KERNEL:
            log(f"SKIP {arch}: {NO_KERNEL[arch]}")
            continue
        if not shutil.which(ARCHES[arch]["qemu"]):
            log(f"SKIP {arch}: {ARCHES[arch]['qemu']} is not installed (scripts/install-deps.sh installs it)")
            continue
        try:
            # The power cuts are checked on the amd64 guests; the others run
            # the tools end to end.
            jobs, skips[arch] = plan(arch, labels, arch == "amd64" and not a.no_power_cuts, cache)
        except Skip as e:
            log(f"SKIP {arch}: {e}")
            continue
        if jobs:
            accel(arch, jobs[0].kernel)
        runs.append(("main", arch, jobs, tools_for(arch), "run"))
    if chosen is not None:
        # The tier must fail a tool that does not flush (on at least one
        # file system's power cuts, amd64) and one that writes one byte off
        # (on every file system of every guest).
        try:
            jobs = plan("amd64", labels, True, cache)[0] if shutil.which(ARCHES["amd64"]["qemu"]) else []
        except Skip:
            jobs = []
        if not jobs:
            log("SKIP planted fault, no flush: no file system asked for runs on amd64 here")
        else:
            runs.append(("noflush", "amd64", jobs, tools_for("amd64", planted_build(cache, "noflush", "amd64")),
                         "run-noflush"))
        for arch in chosen:
            if arch in NO_KERNEL or not shutil.which(ARCHES[arch]["qemu"]):
                continue
            try:
                jobs, _ = plan(arch, labels, False, cache)
            except Skip:
                continue
            if not jobs:
                log(f"SKIP planted fault, one byte off ({arch}): no file system asked for runs on its kernels")
                continue
            runs.append(("offbyone", arch, jobs, tools_for(arch, planted_build(cache, "offbyone", arch)),
                         "run-offbyone"))
    for what, arch, jobs, _, run in runs:
        shutil.rmtree(cache / arch / run, ignore_errors=True)
    boots = sum(len(r[2]) for r in runs)
    log(f"-- {boots} boot{'' if boots == 1 else 's'}, {a.jobs} at once (prepared in {time.monotonic() - t0:.0f} s)")

    # The longest boots first: amd64's of every file system with the
    # power cuts.
    order = sorted(((r, j) for r in runs for j in r[2]),
                   key=lambda rj: -(len(rj[1].labels) * (3 if rj[1].crash else 1)))
    done = {}
    with concurrent.futures.ThreadPoolExecutor(max_workers=a.jobs) as pool:
        futures = {pool.submit(run_job, j, r[3], r[4], r[0] != "main"): (r, j) for r, j in order}
        for f in concurrent.futures.as_completed(futures):
            r, j = futures[f]
            done[id(j)] = f.result()

    failed, ran = False, 0
    planted_ok = True
    for what, arch, jobs, _, run in runs:
        got = [done[id(j)] for j in jobs]
        ok = all(g[0] for g in got)
        summary = [line for g in got for line in g[1]]
        secs = sum(g[2] for g in got)
        if what == "main":
            for line in summary:
                log(line)
            if not jobs:
                log(f"{arch}: no file system asked for runs on its kernels")
            for s in skips[arch]:
                log(f"  SKIP {s}")
            if jobs:
                log(f"  {arch}: {secs:.0f} s of guests in all, {len(jobs)} boot{'s' if len(jobs) > 1 else ''}")
                failed |= not ok
                ran += 1
        elif what == "noflush":
            caught = [s for s in summary if "FAIL" in s and "old code" in s]
            per_fs = [s.strip() for s in summary if re.match(r"\s+\S+\s+\d+ built", s)]
            hit = [s.split()[0] for s in per_fs if not re.search(r" 0 failures", s)]
            good = bool(caught) and not ok
            log(f"planted fault, no flush (amd64): {'caught' if good else 'NOT CAUGHT'} on"
                f" {', '.join(hit) or 'no file system'} ({secs:.0f} s)")
            for s in per_fs:
                log("  " + s)
            planted_ok &= good
        else:
            # Every boot must fail, and every file system in it.
            lines = [s.strip() for s in summary if "cases passed" in s]
            every_fs = bool(lines) and all(not re.search(r" 0 failed\b", s) for s in lines)
            good = every_fs and not any(g[0] for g in got)
            log(f"planted fault, one byte off ({arch}): "
                f"{'caught on every file system' if good else 'NOT CAUGHT everywhere'} ({secs:.0f} s)")
            for s in lines:
                log("  " + s)
            planted_ok &= good
    failed |= not planted_ok
    ran += sum(1 for r in runs if r[0] != "main")
    log(f"kernel tier: " + ("FAILED" if failed else "passed" if ran else "SKIPPED, for the reasons above")
        + f" ({time.monotonic() - t0:.0f} s)")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
