#pragma once

// The system-call entry of 64-bit x86 (amd64); what every architecture gives
// is in kernel/syscall.h.

#include <cstddef>

#if !(defined(__x86_64__) && defined(__LP64__))
#error "arch/x86_64/ is for 64-bit x86 (amd64), which the compiler does not target"
#endif

namespace mvmodal::platform::kernel {

inline constexpr std::size_t signal_set_bytes = 8;
inline constexpr bool pairs_start_even = false;

inline long system_call(long number, long a = 0, long b = 0, long c = 0, long d = 0,
                        long e = 0, long f = 0) noexcept {
    register long r10 __asm__("r10") = d;
    register long r8 __asm__("r8") = e;
    register long r9 __asm__("r9") = f;
    long result;
    __asm__ volatile("syscall"
                     : "=a"(result)
                     : "a"(number), "D"(a), "S"(b), "d"(c), "r"(r10), "r"(r8), "r"(r9)
                     : "rcx", "r11", "memory");
    return result;
}

} // namespace mvmodal::platform::kernel
