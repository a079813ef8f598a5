#pragma once

// One system call, straight to the kernel: the number and up to six
// arguments in, the result or a negative error number out, whichever way
// the ABI reports an error. One small function per architecture, with what
// else its ABI makes differ; nothing else in the tool knows the registers.
//   signal_set_bytes    the kernel's sigset_t: 64 signals, 128 on MIPS
//   pairs_start_even    a 64-bit argument of a 32-bit ABI takes an even
//                       register and the next (ARM EABI)

#include <cstddef>

namespace mvmodal::platform::kernel {

#if defined(__x86_64__) && defined(__LP64__)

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

#elif defined(__i386__)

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

#elif defined(__aarch64__) && defined(__AARCH64EL__)

inline constexpr std::size_t signal_set_bytes = 8;
inline constexpr bool pairs_start_even = false;

inline long system_call(long number, long a = 0, long b = 0, long c = 0, long d = 0,
                        long e = 0, long f = 0) noexcept {
    register long x8 __asm__("x8") = number;
    register long x0 __asm__("x0") = a;
    register long x1 __asm__("x1") = b;
    register long x2 __asm__("x2") = c;
    register long x3 __asm__("x3") = d;
    register long x4 __asm__("x4") = e;
    register long x5 __asm__("x5") = f;
    __asm__ volatile("svc #0"
                     : "+r"(x0)
                     : "r"(x8), "r"(x1), "r"(x2), "r"(x3), "r"(x4), "r"(x5)
                     : "memory");
    return x0;
}

#elif defined(__arm__) && defined(__ARM_EABI__) && defined(__ARMEL__)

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

#elif defined(__s390x__)

inline constexpr std::size_t signal_set_bytes = 8;
inline constexpr bool pairs_start_even = false;

inline long system_call(long number, long a = 0, long b = 0, long c = 0, long d = 0,
                        long e = 0, long f = 0) noexcept {
    register long r1 __asm__("r1") = number;
    register long r2 __asm__("r2") = a;
    register long r3 __asm__("r3") = b;
    register long r4 __asm__("r4") = c;
    register long r5 __asm__("r5") = d;
    register long r6 __asm__("r6") = e;
    register long r7 __asm__("r7") = f;
    __asm__ volatile("svc 0"
                     : "+d"(r2)
                     : "d"(r1), "d"(r3), "d"(r4), "d"(r5), "d"(r6), "d"(r7)
                     : "memory");
    return r2;
}

#elif defined(__mips__) && defined(_ABI64) && _MIPS_SIM == _ABI64 && defined(__MIPSEL__)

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

#elif defined(__powerpc64__) && defined(_CALL_ELF) && _CALL_ELF == 2 && \
    defined(__LITTLE_ENDIAN__)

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

#elif defined(__riscv) && __riscv_xlen == 64

inline constexpr std::size_t signal_set_bytes = 8;
inline constexpr bool pairs_start_even = false;

inline long system_call(long number, long a = 0, long b = 0, long c = 0, long d = 0,
                        long e = 0, long f = 0) noexcept {
    register long a7 __asm__("a7") = number;
    register long a0 __asm__("a0") = a;
    register long a1 __asm__("a1") = b;
    register long a2 __asm__("a2") = c;
    register long a3 __asm__("a3") = d;
    register long a4 __asm__("a4") = e;
    register long a5 __asm__("a5") = f;
    __asm__ volatile("ecall"
                     : "+r"(a0)
                     : "r"(a7), "r"(a1), "r"(a2), "r"(a3), "r"(a4), "r"(a5)
                     : "memory");
    return a0;
}

#else
#error "no system-call form for this architecture: build with MVMODAL_NO_LIBC=OFF"
#endif

} // namespace mvmodal::platform::kernel
