"""The kernel tier: both tools end to end on Debian's own kernels, under
qemu-system, on every file system made fresh by its own mkfs, and a power
cut at every write of a stamp. See docs/building.md."""

import argparse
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
from initramfs import ARCHES, Skip  # noqa: E402

ROOT = Path(__file__).resolve().parents[2]
DRIVER = Path(__file__).parent / "driver.sh"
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


_accel = {}


def accel(arch, kernel=None, tools=None, work=None):
    """KVM for a guest of the host's own architecture where /dev/kvm works
    and a guest really starts on it (nested KVM can hang: a guest that has
    not powered off within 20 s, where it takes 2, means no KVM), TCG otherwise."""
    if arch != "amd64" or initramfs.host_arch() != "amd64" or os.environ.get("KERNEL_TIER_TCG"):
        return "tcg"
    if "kvm" not in _accel:
        _accel["kvm"] = "tcg"
        if os.access("/dev/kvm", os.R_OK | os.W_OK) and kernel is not None:
            _accel["kvm"] = "kvm"
            out, _, _ = boot(kernel, tools, "mode probe\n", [], work, "probe", 20)
            if "KT DONE" not in out:
                _accel["kvm"] = "tcg"
    return _accel["kvm"]


def boot(kernel, tools, config, disks, work, name, timeout, logged=()):
    """Boots kernel with the driver and config; disks are image paths, the
    ones in logged through blklogwrites into <image>.log. Returns the
    console's text."""
    a = ARCHES[kernel.arch]
    rd = work / f"{name}.cpio"
    rd.write_bytes(initramfs.build(kernel, tools, DRIVER, config))
    acc = accel(kernel.arch)
    cmd = [a["qemu"], *a["machine"], "-accel", acc, "-smp", "1", "-m", "768", "-display", "none",
           "-monitor", "none", "-serial", "stdio", "-no-reboot", "-kernel", str(kernel.image),
           "-initrd", str(rd), "-append", f"console={a['console']} panic=-1 quiet loglevel=3"]
    if acc == "kvm":
        cmd += ["-cpu", "host"]
    for i, d in enumerate(disks):
        if d in logged:
            lp = Path(str(d) + ".log")
            lp.write_bytes(b"")
            cmd += ["-blockdev", f"driver=file,filename={d},node-name=f{i},cache.direct=off",
                    "-blockdev", f"driver=file,filename={lp},node-name=l{i}",
                    "-blockdev", f"driver=blklogwrites,file=f{i},log=l{i},node-name=d{i},log-sector-size=512"]
        else:
            cmd += ["-blockdev", f"driver=file,filename={d},node-name=d{i}"]
        # The guest finds each disk by its serial: virtio-ccw disks do not
        # come up in the order given.
        cmd += ["-device", f"{a['disk']},drive=d{i},serial={Path(d).stem}"]
    t = time.monotonic()
    try:
        r = subprocess.run(cmd, capture_output=True, timeout=timeout)
        out = r.stdout.decode(errors="replace") + r.stderr.decode(errors="replace")
    except subprocess.TimeoutExpired as e:
        out = (e.stdout or b"").decode(errors="replace") + f"\n(timed out after {timeout} s)"
    out = out.replace("\r", "")
    (work / f"{name}.console").write_text(out)
    return out, time.monotonic() - t, acc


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
                conf.append(f"state {n} {FILE_SYSTEMS[label][0]} {offset} {key}")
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


def run_arch(arch, labels, crash, cache, planted=None, quiet=False):
    """One architecture: returns (ok, summary lines)."""
    t0 = time.monotonic()
    kernel = initramfs.Kernel(arch, cache)
    tools = tools_for(arch, planted)
    work = cache / arch / ("run-planted" if planted else "run")
    if work.exists():
        shutil.rmtree(work)
    work.mkdir(parents=True)
    summary, skipped, usable = [], [], []
    for label in labels:
        opt = FILE_SYSTEMS[label][5]
        mk = FILE_SYSTEMS[label][2][0]
        if not kernel.has(opt):
            skipped.append(f"{label}: Debian's {kernel.version} kernel is built without {opt}"
                           + (" and the archive this machine reaches serves no newer kernel"
                              " for Debian 12 (no bookworm-backports in its sources)" if label == "ntfs3" else ""))
        elif not shutil.which(mk):
            skipped.append(f"{label}: {mk} is not installed")
        else:
            usable.append(label)
    accel(arch, kernel, tools, work)
    fs_sizes, config = {}, [f"mode {'all' if crash else 'e2e'}"]
    for i, label in enumerate(usable):
        img, base, fs_bytes = make_fs(label, work)
        fs_sizes[label] = (img, base, fs_bytes)
        dev = "vd" + chr(ord("a") + i)
        config.append(f"disk {dev} {label} {FILE_SYSTEMS[label][0]} {FILE_SYSTEMS[label][3]} "
                      f"{FILE_SYSTEMS[label][4]} {fs_bytes // 4096} rw")
    disks = [fs_sizes[label][0] for label in usable]
    timeout = 900 if accel(arch) == "tcg" else 300
    out, t, acc = boot(kernel, tools, "\n".join(config) + "\n", disks, work, "e2e", timeout,
                       logged=disks if crash else ())
    passed, failed, notes = results(out)
    ok = bool(passed) and not failed and "KT DONE" in out
    by_fs = {label: [0, 0] for label in usable}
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
    for label in usable:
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
        counts, problems, tc = power_cuts(kernel, tools, usable, out, work, fs_sizes, timeout)
        summary.append(f"  power cuts (checker guest {tc:.0f} s): states built, checked, failures, torn")
        for label in usable:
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
    for s in skipped:
        summary.append(f"  SKIP {s}")
    if ok or planted:
        # The disks and their logs take a GB; the consoles stay. A
        # planted run fails by design: its disks go too.
        for f in work.iterdir():
            if f.suffix != ".console":
                f.unlink()
    summary.append(f"  {arch}: {time.monotonic() - t0:.0f} s in all")
    return ok, summary


# The planted faults: one line of a copy of the sources changed, so the
# shipped sources carry nothing of them.
PLANTS = {
    "noflush": ("src/platform/linux/file_access.cpp", "retrying([&] { return sys::sync_data(fd_of(handle_)); });",
                "retrying([&] { return 0 * fd_of(handle_); });"),
    "offbyone": ("src/stamp/image_stamp.cpp", "const std::uint64_t offset = shape->size - trailer_size;",
                 "const std::uint64_t offset = shape->size - trailer_size + 1;"),
}


def planted_build(cache, name, arch):
    """MVMODAL built for arch from a copy of the sources with the fault in."""
    path, old, new = PLANTS[name]
    src = cache / f"planted-{name}"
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
    subprocess.run(["cmake", "--preset", preset], cwd=src, check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", "--preset", preset, "-j4", "--target", "MVMODAL"], cwd=src,
                   check=True, stdout=subprocess.DEVNULL)
    return src / "build" / preset / "MVMODAL"


def main():
    p = argparse.ArgumentParser(description=__doc__)
    p.add_argument("--arch", action="append", help="amd64, arm64, s390x, armhf, ppc64el (default amd64,arm64,s390x)")
    p.add_argument("--fs", action="append", help=", ".join(FILE_SYSTEMS) + " (default all)")
    p.add_argument("--no-power-cuts", action="store_true")
    p.add_argument("--planted", nargs="?", const="", metavar="ARCHES",
                   help="also show that planted faults fail (on the architectures given, default those of the run)")
    a = p.parse_args()
    arches = [x for v in (a.arch or ["amd64,arm64,s390x"]) for x in v.split(",")]
    labels = [x for v in (a.fs or [",".join(FILE_SYSTEMS)]) for x in v.split(",")]
    for x in arches:
        if x not in ARCHES:
            p.error(f"unknown architecture {x}")
    for x in labels:
        if x not in FILE_SYSTEMS:
            p.error(f"unknown file system {x}")
    cache = ROOT / "build" / "kernel-tier"
    cache.mkdir(parents=True, exist_ok=True)
    failed, ran = False, 0
    for arch in arches:
        if not shutil.which(ARCHES[arch]["qemu"]):
            log(f"SKIP {arch}: {ARCHES[arch]['qemu']} is not installed (scripts/install-deps.sh installs it)")
            continue
        try:
            # The power cuts are checked on the amd64 guest; the others run
            # the tools end to end.
            ok, summary = run_arch(arch, labels, arch == "amd64" and not a.no_power_cuts, cache)
        except Skip as e:
            log(f"SKIP {arch}: {e}")
            continue
        for line in summary:
            log(line)
        failed |= not ok
        ran += 1
    if a.planted is not None:
        chosen = a.planted.split(",") if a.planted else arches
        for x in chosen:
            if x not in ARCHES:
                p.error(f"unknown architecture {x}")
        failed |= not planted(cache, labels, [x for x in chosen if shutil.which(ARCHES[x]["qemu"])])
    log("kernel tier: " + ("FAILED" if failed else "passed" if ran else "SKIPPED, for the reasons above"))
    return 1 if failed else 0


def planted(cache, labels, arches):
    """The tier must fail a tool that does not flush (on at least one file
    system's power cuts) and one that writes one byte off (on every file
    system of every guest)."""
    good = True
    t = time.monotonic()
    ok, summary = run_arch("amd64", labels, True, cache, planted=planted_build(cache, "noflush", "amd64"),
                           quiet=True)
    caught = [s for s in summary if "FAIL" in s and "old code" in s]
    per_fs = [s.strip() for s in summary if re.match(r"\s+\S+\s+\d+ built", s)]
    hit = [s.split()[0] for s in per_fs if not re.search(r" 0 failures", s)]
    log(f"planted fault, no flush (amd64): {'caught' if caught and not ok else 'NOT CAUGHT'} on"
        f" {', '.join(hit) or 'no file system'} ({time.monotonic() - t:.0f} s)")
    for s in per_fs:
        log("  " + s)
    good &= bool(caught) and not ok
    for arch in arches:
        t = time.monotonic()
        ok, summary = run_arch(arch, labels, False, cache, planted=planted_build(cache, "offbyone", arch),
                               quiet=True)
        lines = [s.strip() for s in summary if "cases passed" in s]
        every = bool(lines) and all(not re.search(r" 0 failed\b", s) for s in lines)
        log(f"planted fault, one byte off ({arch}): "
            f"{'caught on every file system' if every and not ok else 'NOT CAUGHT everywhere'}"
            f" ({time.monotonic() - t:.0f} s)")
        for s in lines:
            log("  " + s)
        good &= every and not ok
    return good


if __name__ == "__main__":
    sys.exit(main())
