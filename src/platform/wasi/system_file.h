#pragma once

#include <cstdint>

#include "platform/file_access.h"

namespace mvmodal::platform {

// The WASI form's own file access, one open file at a time.
class system_file final : public file_access {
    // The descriptor of the open image, and the preopened folder that the
    // look went through, which the open must go through too.
    std::intptr_t handle_ = -1;
    std::intptr_t looked_folder_ = -1;
    // Which file the look found (device, inode): the open one must be it.
    std::uint64_t looked_device_ = 0;
    std::uint64_t looked_inode_ = 0;

public:
    MVMODAL_FILE_ACCESS_STEPS
};

} // namespace mvmodal::platform
