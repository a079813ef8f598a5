#pragma once

#include <cstdint>

#include "platform/looked_identity.h"

// What Linux's system_file keeps between the calls of one image.

namespace mvmodal::platform {

// With which file look() found.
struct file_state : looked_identity {
    // The descriptor of the open image.
    std::intptr_t handle = -1;
    // The O_PATH descriptor look() took, and whether it showed a regular
    // file, which alone may wait on a lease when it is opened.
    std::intptr_t looked = -1;
    bool looked_regular = false;
    // The signal mask that hold_signals() replaced, for release_signals():
    // in the object rather than in static storage. Room for any
    // architecture's kernel mask (MIPS's is 16 bytes).
    std::uint64_t held_signals[2] = {};
};

} // namespace mvmodal::platform
