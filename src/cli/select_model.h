#pragma once

#include "platform/native.h"

namespace mvmodal {

enum class outcome {
    usage,       // wrong arguments or an unknown keyword: nothing was opened
    stamped,
    not_stamped, // the keyword was known; the stamp failed and said why
};

// The tool's one decision: stamp ImageFile with the code of Model, or not.
outcome select_model(int argc, const platform::native_char* const* argv) noexcept;

} // namespace mvmodal
