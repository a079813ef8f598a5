#pragma once

#include <cstdint>

// What the DOS form's system_file keeps between the calls of one image:
// the open handle alone, -1 when there is none.

namespace mvmodal::platform {

struct file_state {
    std::intptr_t handle = -1;
};

} // namespace mvmodal::platform
