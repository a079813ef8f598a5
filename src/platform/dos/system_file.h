#pragma once

#include <cstdint>

#include "platform/system_file_of.h"

// What the DOS form's system_file keeps between the calls of one image:
// the open handle alone, -1 when there is none.

namespace mvmodal::platform {

struct file_state {
    std::intptr_t handle = -1;
};

// Its members are this form's (file_access.cpp), made there once.
using system_file = system_file_of<file_state>;
extern template class system_file_of<file_state>;

} // namespace mvmodal::platform
