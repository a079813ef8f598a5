"""The platform tags that pip asks for on another machine, best first: pip's
own rules (the packaging library it carries), told the machine's uname -m
and its C library instead of this one's.
    pip_platforms.py MACHINE glibc|musl
A glibc machine is Debian 12's (glibc 2.36), a musl one has musl 1.2; its
interpreter is the machine's own (hard-float on armv7l, 32-bit on i686)."""
import sys

from pip._vendor.packaging import _manylinux, _musllinux

machine, libc = sys.argv[1], sys.argv[2]
_manylinux._get_glibc_version = lambda: (2, 36)
_manylinux._is_linux_armhf = lambda: True
_manylinux._is_linux_i686 = lambda: True
_musllinux._get_musl_version = lambda executable: _musllinux._MuslVersion(1, 2)
if libc == "glibc":
    tags = list(_manylinux.platform_tags(f"linux_{machine}", machine))
elif libc == "musl":
    tags = list(_musllinux.platform_tags(machine))
else:
    sys.exit(f"pip_platforms.py: no C library {libc!r}: glibc or musl")
print("\n".join(tags + [f"linux_{machine}"]))
