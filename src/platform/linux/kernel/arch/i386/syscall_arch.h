#pragma once

// The system-call entry of 32-bit x86 (i386); what every architecture gives is
// in kernel/syscall.h.

#include <cstddef>

#if !(defined(__i386__))
#error "arch/i386/ is for 32-bit x86 (i386), which the compiler does not target"
#endif

namespace mvmodal::platform::kernel {

inline constexpr std::size_t signal_set_bytes = 8;
inline constexpr bool pairs_start_even = false;

// The kernel's fast entry, __kernel_vsyscall of the vDSO (sysenter or
// syscall), which _start takes from the auxiliary vector; until then, and
// where there is none, int $0x80, which can cost many times as much: 5.7
// microseconds a call against 0.25 on the machine the tool was measured on.
[[gnu::naked]] inline void int_0x80_entry() noexcept { __asm__("int $0x80\n\tret"); }
extern "C" {
[[gnu::used]] inline void (*mvmodal_kernel_entry)() noexcept = int_0x80_entry;
}

// Either entry takes the arguments as int $0x80 does. The sixth goes in
// ebp, which may hold the frame and which no constraint names: it comes in
// on the stack, pushed before esp moves, and ebp is put back after. The
// entry is named, not an operand, which might be reached through ebp.
inline long system_call(long number, long a = 0, long b = 0, long c = 0, long d = 0,
                        long e = 0, long f = 0) noexcept {
    long result;
    __asm__ volatile("pushl %7\n\t"
                     "pushl %%ebp\n\t"
                     "movl 4(%%esp), %%ebp\n\t"
                     "call *mvmodal_kernel_entry\n\t"
                     "popl %%ebp\n\t"
                     "addl $4, %%esp"
                     : "=a"(result)
                     : "a"(number), "b"(a), "c"(b), "d"(c), "S"(d), "D"(e), "g"(f)
                     : "memory");
    return result;
}

} // namespace mvmodal::platform::kernel
