#pragma once

#include <cstdint>

// What the WASI form's system_file keeps between the calls of one image.

namespace mvmodal::platform {

struct file_state {
    // The descriptor of the open image, and the preopened folder that the
    // look went through, which the open must go through too.
    std::intptr_t handle = -1;
    std::intptr_t looked_folder = -1;
    // Which file the look found (device, inode).
    std::uint64_t looked_device = 0;
    std::uint64_t looked_inode = 0;
};

} // namespace mvmodal::platform
