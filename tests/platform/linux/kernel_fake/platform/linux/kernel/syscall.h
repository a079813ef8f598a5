#pragma once

// In place of the kernel's entry, for the test of the kernel form's own
// code (kernel_sys_test.cpp): each call goes to the test, which records
// the words it was given and answers for the kernel. On a 32-bit machine
// a 64-bit argument takes an even register pair, as on Arm EABI, the
// hardest of the rules.

#include <cstddef>

// The architecture's struct sigaction, or the one most architectures share.
#include "sigaction_arch.h"

long mvmodal_fake_system_call(long number, long a, long b, long c, long d, long e, long f);

namespace mvmodal::platform::kernel {

// The architecture's: 64 signals, 128 on MIPS.
#ifdef __mips__
inline constexpr std::size_t signal_set_bytes = 16;
#else
inline constexpr std::size_t signal_set_bytes = 8;
#endif
inline constexpr bool pairs_start_even = sizeof(long) < 8;

inline long system_call(long number, long a = 0, long b = 0, long c = 0, long d = 0,
                        long e = 0, long f = 0) noexcept {
    return mvmodal_fake_system_call(number, a, b, c, d, e, f);
}

} // namespace mvmodal::platform::kernel
