#pragma once

#include <cstdint>

// Which file a look found, on the forms that can tell (Linux, WASI): its
// device and inode numbers. The file opened after the look must have them
// too, or another file has taken its name since.

namespace mvmodal::platform {

struct looked_identity {
    std::uint64_t looked_device = 0;
    std::uint64_t looked_inode = 0;
};

} // namespace mvmodal::platform
