#pragma once

// The system-call entry of 32-bit MIPS, o32, little-endian (mipsel); what
// every architecture gives is in kernel/syscall.h.

#include <cstddef>

#if !(defined(__mips__) && defined(_ABIO32) && _MIPS_SIM == _ABIO32 && defined(__MIPSEL__))
#error "arch/mips/ is for 32-bit MIPS, o32, little-endian (mipsel), which the compiler does not target"
#endif

namespace mvmodal::platform::kernel {

inline constexpr std::size_t signal_set_bytes = 16;
// As o32 passes a 64-bit argument: in a0 and a1, or a2 and a3, or two
// stack words at an offset of 8 bytes.
inline constexpr bool pairs_start_even = true;

// The kernel takes four arguments in a0 to a3 and the fifth and sixth from
// the caller's stack, 16 and 20 bytes above sp, past the room o32 leaves
// there for the first four. It reports an error in a3, with the positive
// error number in v0, and may change at, v1, t0 to t9, hi and lo. The stack
// stays 8-byte aligned.
inline long system_call(long number, long a = 0, long b = 0, long c = 0, long d = 0,
                        long e = 0, long f = 0) noexcept {
    register long v0 __asm__("$2") = number;
    register long a0 __asm__("$4") = a;
    register long a1 __asm__("$5") = b;
    register long a2 __asm__("$6") = c;
    register long a3 __asm__("$7") = d;
    register long t0 __asm__("$8") = e;
    register long t1 __asm__("$9") = f;
    __asm__ volatile("addiu $sp, $sp, -24\n\t"
                     "sw $8, 16($sp)\n\t"
                     "sw $9, 20($sp)\n\t"
                     "syscall\n\t"
                     "addiu $sp, $sp, 24"
                     : "+r"(v0), "+r"(a3), "+r"(t0), "+r"(t1)
                     : "r"(a0), "r"(a1), "r"(a2)
                     : "$1", "$3", "$10", "$11", "$12", "$13", "$14", "$15", "$24", "$25",
                       "hi", "lo", "memory");
    return a3 != 0 ? -v0 : v0;
}

} // namespace mvmodal::platform::kernel
