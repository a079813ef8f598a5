#pragma once

#include <optional>

#include "platform/file_access.h"

namespace mvmodal::platform::windows {

// What an open handle is: a file on a volume, with its size, or something
// else; nothing when it cannot be told. The handle is a HANDLE.
std::optional<file_shape> shape_of(void* handle) noexcept;

} // namespace mvmodal::platform::windows
