#pragma once

#include <cstdint>

#include "platform/system_file_of.h"

// What the Windows form's system_file keeps between the calls of one image.

namespace mvmodal::platform {

struct file_state {
    // The open handle, -1 when there is none (INVALID_HANDLE_VALUE never
    // names an open file).
    std::intptr_t handle = -1;
    // Whether the look found the read-only attribute: such a file is not
    // even opened for writing.
    bool looked_read_only = false;
};

// Its members are this form's (file_access.cpp), made there once.
using system_file = system_file_of<file_state>;
extern template class system_file_of<file_state>;

} // namespace mvmodal::platform
