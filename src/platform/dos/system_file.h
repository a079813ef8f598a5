#pragma once

#include <cstdint>

#include "platform/file_access.h"

namespace mvmodal::platform {

// The DOS form's own file access, one open file at a time.
class system_file final : public file_access {
    // The open handle, -1 when there is none.
    std::intptr_t handle_ = -1;

public:
    MVMODAL_FILE_ACCESS_STEPS
};

} // namespace mvmodal::platform
