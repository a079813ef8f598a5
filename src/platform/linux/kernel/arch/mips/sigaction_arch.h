#pragma once

// The kernel's struct sigaction on MIPS keeps the flags first, as an int,
// and has no restorer.

#include <asm/signal.h>

namespace mvmodal::platform::kernel {

template <class signal_set>
struct sigaction_of {
    unsigned int flags;
    __sighandler_t handler;
    signal_set mask;
};

} // namespace mvmodal::platform::kernel
