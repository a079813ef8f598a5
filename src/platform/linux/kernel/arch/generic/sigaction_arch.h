#pragma once

// The kernel's struct sigaction, whose last field grows: the restorer is
// there where <asm/signal.h> defines SA_RESTORER. An architecture whose
// layout differs has a sigaction_arch.h of its own in its folder, which the
// build finds before this one.

#include <asm/signal.h>

namespace mvmodal::platform::kernel {

template <class signal_set>
struct sigaction_of {
    __sighandler_t handler;
    unsigned long flags;
#ifdef SA_RESTORER
    __sigrestore_t restorer;
#endif
    signal_set mask;
};

} // namespace mvmodal::platform::kernel
