#pragma once

#include <cstdint>

#include "platform/looked_identity.h"
#include "platform/system_file_of.h"

// What Linux's system_file keeps between the calls of one image.

namespace mvmodal::platform {

// With which file look() found.
struct file_state : looked_identity {
    // The descriptor of the open image.
    std::intptr_t handle = -1;
    // The O_PATH descriptor look() took, and whether it showed a regular
    // file, which alone may wait on a lease when it is opened.
    std::intptr_t looked = -1;
    // The size the look found, which a read of the file looked at goes by.
    std::uint64_t looked_size = 0;
    bool looked_regular = false;
    // The open file is the one looked at, reopened through /proc for
    // reading: shape() tells what the look told.
    bool reopened_for_reading = false;
    // The signal mask that hold_signals() replaced, for release_signals():
    // in the object rather than in static storage. Room for any
    // architecture's kernel mask (MIPS's is 16 bytes).
    std::uint64_t held_signals[2] = {};
};

// What the run found /proc to be: asked at the first reopen, by path, and
// kept for the run's other images, so that no image pays for it again nor
// holds a descriptor of it.
enum class proc_kind : unsigned char { unasked, procfs, unusable };
inline proc_kind run_proc = proc_kind::unasked;

// Its members are this form's (file_access.cpp), made there once.
using system_file = system_file_of<file_state>;
extern template class system_file_of<file_state>;

} // namespace mvmodal::platform
