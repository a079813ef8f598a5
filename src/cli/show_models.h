#pragma once

#include "platform/native.h"

namespace mvmodal {

enum class show_outcome {
    usage,           // no ImageFile: nothing was opened
    all_known,       // every image holds a model's code
    some_unknown,    // every image was read; some hold no model's code
    some_unreadable, // some image could not be read, and said why
};

// MVSHOW's one decision: a line for each ImageFile, in the order given, or
// the usage text.
show_outcome show_models(int argc, const platform::native_char* const* argv) noexcept;

} // namespace mvmodal
