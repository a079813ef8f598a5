#pragma once

#include "cli/outcome.h"
#include "platform/native.h"

namespace mvmodal {

// MVSHOW's one decision: a line for each ImageFile, in the order given, or
// the usage text or the version that the options ask for. It prints them
// itself: whether they went out is part of the outcome.
outcome show_models(int argc, const platform::native_char* const* argv) noexcept;

} // namespace mvmodal
