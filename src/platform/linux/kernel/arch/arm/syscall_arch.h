#pragma once

// The system-call entry of 32-bit Arm EABI, little-endian (armel, armhf); what
// every architecture gives is in kernel/syscall.h.

#include <cstddef>

#if !(defined(__arm__) && defined(__ARM_EABI__) && defined(__ARMEL__))
#error "arch/arm/ is for 32-bit Arm EABI, little-endian (armel, armhf), which the compiler does not target"
#endif

namespace mvmodal::platform::kernel {

inline constexpr std::size_t signal_set_bytes = 8;
inline constexpr bool pairs_start_even = true;

// The number goes in r7, which is the frame pointer in Thumb code that
// keeps one: it is saved in a register of the compiler's choosing and put
// back after.
inline long system_call(long number, long a = 0, long b = 0, long c = 0, long d = 0,
                        long e = 0, long f = 0) noexcept {
    register long r0 __asm__("r0") = a;
    register long r1 __asm__("r1") = b;
    register long r2 __asm__("r2") = c;
    register long r3 __asm__("r3") = d;
    register long r4 __asm__("r4") = e;
    register long r5 __asm__("r5") = f;
    long saved;
    __asm__ volatile("mov %1, r7\n\t"
                     "mov r7, %2\n\t"
                     "svc #0\n\t"
                     "mov r7, %1"
                     : "+r"(r0), "=&r"(saved)
                     : "r"(number), "r"(r1), "r"(r2), "r"(r3), "r"(r4), "r"(r5)
                     : "memory");
    return r0;
}

} // namespace mvmodal::platform::kernel
