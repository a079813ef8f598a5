#pragma once

// The system-call entry of 64-bit MIPS, n64, little-endian (mips64el); what
// every architecture gives is in kernel/syscall.h.

#include <cstddef>

#if !(defined(__mips__) && defined(_ABI64) && _MIPS_SIM == _ABI64 && defined(__MIPSEL__))
#error "arch/mips64/ is for 64-bit MIPS, n64, little-endian (mips64el), which the compiler does not target"
#endif

namespace mvmodal::platform::kernel {

inline constexpr std::size_t signal_set_bytes = 16;
inline constexpr bool pairs_start_even = false;

// The kernel reports an error in a3, with the positive error number in v0.
// It may change at, v1, t0 to t3, t8, t9, hi and lo.
inline long system_call(long number, long a = 0, long b = 0, long c = 0, long d = 0,
                        long e = 0, long f = 0) noexcept {
    register long v0 __asm__("$2") = number;
    register long a0 __asm__("$4") = a;
    register long a1 __asm__("$5") = b;
    register long a2 __asm__("$6") = c;
    register long a3 __asm__("$7") = d;
    register long a4 __asm__("$8") = e;
    register long a5 __asm__("$9") = f;
    __asm__ volatile("syscall"
                     : "+r"(v0), "+r"(a3)
                     : "r"(a0), "r"(a1), "r"(a2), "r"(a4), "r"(a5)
                     : "$1", "$3", "$10", "$11", "$12", "$13", "$14", "$15", "$24", "$25",
                       "hi", "lo", "memory");
    return a3 != 0 ? -v0 : v0;
}

} // namespace mvmodal::platform::kernel
