"""Replays a dm-log-writes log (what qemu's blklogwrites driver writes) onto
the disk it started from, and builds every state a power cut could leave
between two marks the guest wrote to the disk.

A state is the disk as of the last flush before the cut, plus any subset of
the writes since that flush that were issued before the cut: a device may
complete them in any order, except that a write with FUA is on the disk once
it has completed, i.e. before anything issued after it. The subsets are all
of them while the writes since the flush number at most FULL_SUBSETS; past
that, only the prefixes and the prefixes with one write left out. On top of
that, a write of several sectors can itself be cut short: for each one, the
states with only its first k sectors (k = 1 .. n-1) written, over the writes
before it. A 512-byte sector is the unit a disk writes whole.

  replay.py LOG BASE FS_BYTES [OUT]   prints the marks and the count of states
"""

import itertools
import os
import struct
import sys

# qemu writes 0x6a736677736872 where the kernel writes 0x6a736677737872.
MAGICS = (0x6A736677737872, 0x6A736677736872)
FLUSH, FUA, DISCARD, MARK = 1, 2, 4, 8
FULL_SUBSETS = 8


class Write:
    __slots__ = ("index", "sector", "data", "flags")

    def __init__(self, index, sector, data, flags):
        self.index, self.sector, self.data, self.flags = index, sector, data, flags


def read_log(path):
    """The log's entries in order: ('write', Write) or ('flush', None)."""
    with open(path, "rb") as f:
        raw = f.read()
    magic, version, nr, sectorsize = struct.unpack_from("<QQQI", raw, 0)
    if magic not in MAGICS:
        raise ValueError(f"{path}: not a dm-log-writes log")
    entries, pos, n = [], sectorsize, 0
    while n < nr and pos + 32 <= len(raw):
        sector, nsec, flags, data_len = struct.unpack_from("<QQQQ", raw, pos)
        pos += sectorsize
        size = nsec * sectorsize
        if flags & DISCARD:
            entries.append(("write", Write(n, sector, b"\0" * size, flags)))
        elif nsec:
            entries.append(("write", Write(n, sector, raw[pos:pos + size], flags)))
            pos += size
        if flags & FLUSH:
            entries.append(("flush", None))
        n += 1
    return entries, sectorsize


def marks(entries, fs_bytes, sectorsize):
    """The guest's marks: (entry position, text) of each write past the
    file system that begins with KTMARK."""
    found = []
    for i, (kind, w) in enumerate(entries):
        if kind == "write" and w.sector * sectorsize >= fs_bytes and w.data.startswith(b"KTMARK "):
            found.append((i, w.data[7:w.data.index(b"\n")].decode()))
    return found


def subsets(epoch):
    """The subsets of an epoch's writes a cut can leave, as index tuples."""
    n = len(epoch)
    fua = [i for i, w in enumerate(epoch) if w.flags & FUA]
    if n <= FULL_SUBSETS:
        cands = itertools.chain.from_iterable(itertools.combinations(range(n), k) for k in range(n + 1))
    else:
        cands = set()
        for p in range(n + 1):
            cands.add(tuple(range(p)))
            for left in range(p):
                cands.add(tuple(i for i in range(p) if i != left))
        cands = sorted(cands, key=lambda s: (len(s), s))
    for s in cands:
        top = max(s) if s else -1
        if all(i in s for i in fua if i < top):
            yield s


class Disk:
    """A working copy of the disk, written as the log goes."""

    def __init__(self, base, path, fs_bytes):
        self.path, self.fs_bytes = path, fs_bytes
        copy_sparse(base, path, fs_bytes)
        self.fd = os.open(path, os.O_RDWR)

    def apply(self, w, sectorsize, upto=None):
        data = w.data if upto is None else w.data[:upto * sectorsize]
        off = w.sector * sectorsize
        if off < self.fs_bytes:
            os.pwrite(self.fd, data[:self.fs_bytes - off], off)


def copy_sparse(src, dst, length, dst_offset=0, dst_fd=None):
    """Copies the first length bytes of src to dst at dst_offset, its holes
    left holes."""
    own = dst_fd is None
    if own:
        dst_fd = os.open(dst, os.O_RDWR | os.O_CREAT | os.O_TRUNC, 0o644)
        os.ftruncate(dst_fd, length)
    sfd = os.open(src, os.O_RDONLY)
    try:
        pos = 0
        while pos < length:
            try:
                data = os.lseek(sfd, pos, os.SEEK_DATA)
            except OSError:
                break
            if data >= length:
                break
            hole = min(os.lseek(sfd, data, os.SEEK_HOLE), length)
            at = data
            while at < hole:
                chunk = os.pread(sfd, min(1 << 22, hole - at), at)
                os.pwrite(dst_fd, chunk, dst_offset + at)
                at += len(chunk)
            pos = hole
    finally:
        os.close(sfd)
        if own:
            os.close(dst_fd)


def states(entries, sectorsize, fs_bytes, begin, end_write, end_flush):
    """The states of the window from the begin mark's flush to the end
    mark's flush, each as (epoch start position, applied writes with
    their sector counts (None for whole), tool returned). Positions are
    entry positions in the log."""
    # Epochs: runs of writes between flushes inside the window.
    epochs, cur, start = [], [], begin
    for i in range(begin, end_flush + 1):
        kind, w = entries[i]
        if kind == "flush":
            epochs.append((start, cur))
            cur, start = [], i + 1
        else:
            cur.append((i, w))
    if cur:
        epochs.append((start, cur))
    out = []
    for start, epoch in epochs:
        ws = [w for _, w in epoch]
        pos = [i for i, _ in epoch]
        for s in subsets(ws):
            applied = [(ws[k], None) for k in s]
            done = any(pos[k] == end_write for k in s)
            out.append((start, applied, done))
        # Writes cut short.
        for k, w in enumerate(ws):
            nsec = len(w.data) // sectorsize
            if w.sector * sectorsize >= fs_bytes:
                continue
            for part in range(1, nsec):
                applied = [(ws[j], None) for j in range(k)] + [(w, part)]
                out.append((start, applied, False))
    return out


def main():
    log, base, fs_bytes = sys.argv[1], sys.argv[2], int(sys.argv[3])
    entries, ss = read_log(log)
    print(f"{len(entries)} entries, sector {ss}")
    for i, text in marks(entries, fs_bytes, ss):
        print(i, text)


if __name__ == "__main__":
    main()
