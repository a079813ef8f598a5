#pragma once

#include <cstdint>

#include "platform/file_access.h"

namespace mvmodal::platform {

// The Windows form's own file access, one open file at a time.
class system_file final : public file_access {
    // The open handle, -1 when there is none (INVALID_HANDLE_VALUE never
    // names an open file).
    std::intptr_t handle_ = -1;
    // Whether the look found the read-only attribute: such a file is not
    // even opened for writing.
    bool looked_read_only_ = false;

public:
    MVMODAL_FILE_ACCESS_STEPS
};

} // namespace mvmodal::platform
