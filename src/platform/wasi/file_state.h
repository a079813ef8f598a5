#pragma once

#include <cstdint>

#include "platform/looked_identity.h"

// What the WASI form's system_file keeps between the calls of one image.

namespace mvmodal::platform {

// With which file the look found.
struct file_state : looked_identity {
    // The descriptor of the open image, and the preopened folder that the
    // look went through, which the open must go through too.
    std::intptr_t handle = -1;
    std::intptr_t looked_folder = -1;
};

} // namespace mvmodal::platform
