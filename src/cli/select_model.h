#pragma once

#include "cli/outcome.h"
#include "platform/native.h"

namespace mvmodal {

// The tool's one decision: stamp ImageFile with the code of Model, or not.
outcome select_model(int argc, const platform::native_char* const* argv) noexcept;

} // namespace mvmodal
