#pragma once

#include <cstdint>

#include "platform/file_access.h"

namespace mvmodal::platform {

// What the run found /proc to be: asked at the first reopen, by path, and
// kept for the run's other images, so that no image pays for it again nor
// holds a descriptor of it.
enum class proc_kind : unsigned char { unasked, procfs, unusable };
inline proc_kind run_proc = proc_kind::unasked;

// Linux's own file access, one open file at a time.
class system_file final : public file_access {
    // The descriptor of the open image.
    std::intptr_t handle_ = -1;
    // The O_PATH descriptor look() took, and what it showed: which file
    // (device, inode), its size, and whether it was a regular file, which
    // alone may wait on a lease when it is opened.
    std::intptr_t looked_ = -1;
    std::uint64_t looked_device_ = 0;
    std::uint64_t looked_inode_ = 0;
    std::uint64_t looked_size_ = 0;
    bool looked_regular_ = false;
    // The open file is the one looked at, reopened through /proc for
    // reading: shape() tells what the look told.
    bool reopened_for_reading_ = false;
    // The signal mask that hold_signals() replaced, for release_signals():
    // in the object rather than in static storage. Room for any
    // architecture's kernel mask (MIPS's is 16 bytes).
    std::uint64_t held_signals_[2] = {};

public:
    MVMODAL_FILE_ACCESS_STEPS
};

} // namespace mvmodal::platform
