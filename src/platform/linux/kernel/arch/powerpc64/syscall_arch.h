#pragma once

// The system-call entry of 64-bit POWER, ELFv2, little-endian (ppc64el); what
// every architecture gives is in kernel/syscall.h.

#include <cstddef>

#if !(defined(__powerpc64__) && defined(_CALL_ELF) && _CALL_ELF == 2 && \
      defined(__LITTLE_ENDIAN__))
#error "arch/powerpc64/ is for 64-bit POWER, ELFv2, little-endian (ppc64el), which the compiler does not target"
#endif

namespace mvmodal::platform::kernel {

inline constexpr std::size_t signal_set_bytes = 8;
inline constexpr bool pairs_start_even = false;

// sc reports an error in cr0.SO, with the positive error number in r3.
// It may change what a call may, but cr1, cr5 to cr7 and lr.
inline long system_call(long number, long a = 0, long b = 0, long c = 0, long d = 0,
                        long e = 0, long f = 0) noexcept {
    register long r0 __asm__("r0") = number;
    register long r3 __asm__("r3") = a;
    register long r4 __asm__("r4") = b;
    register long r5 __asm__("r5") = c;
    register long r6 __asm__("r6") = d;
    register long r7 __asm__("r7") = e;
    register long r8 __asm__("r8") = f;
    __asm__ volatile("sc\n\t"
                     "bns+ 1f\n\t"
                     "neg %1, %1\n"
                     "1:"
                     : "+r"(r0), "+r"(r3), "+r"(r4), "+r"(r5), "+r"(r6), "+r"(r7), "+r"(r8)
                     :
                     : "r9", "r10", "r11", "r12", "cr0", "ctr", "xer", "memory");
    return r3;
}

} // namespace mvmodal::platform::kernel
