#pragma once

#include <string_view>

#include "platform/native.h"

// Standard output in text mode, the only place the tool prints to. Each call
// is one write of one whole text; a failure to print has nowhere else to go,
// so it is not reported.

namespace mvmodal::platform {

void print(std::string_view text) noexcept;

// head, then the path exactly as the user gave it, then tail.
void print(std::string_view head, const native_char* path,
           std::string_view tail) noexcept;

} // namespace mvmodal::platform
