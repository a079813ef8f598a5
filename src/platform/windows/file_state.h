#pragma once

#include <cstdint>

// What the Windows form's system_file keeps between the calls of one image:
// the open handle alone, -1 when there is none (INVALID_HANDLE_VALUE never
// names an open file).

namespace mvmodal::platform {

struct file_state {
    std::intptr_t handle = -1;
};

} // namespace mvmodal::platform
