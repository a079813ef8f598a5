#pragma once

#include <cstdint>

#include "platform/looked_identity.h"
#include "platform/system_file_of.h"

// What the WASI form's system_file keeps between the calls of one image.

namespace mvmodal::platform {

// With which file the look found.
struct file_state : looked_identity {
    // The descriptor of the open image, and the preopened folder that the
    // look went through, which the open must go through too.
    std::intptr_t handle = -1;
    std::intptr_t looked_folder = -1;
};

// Its members are this form's (file_access.cpp), made there once.
using system_file = system_file_of<file_state>;
extern template class system_file_of<file_state>;

} // namespace mvmodal::platform
