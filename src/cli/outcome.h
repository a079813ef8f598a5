#pragma once

// How a run of either tool ends; its value is the exit status.

namespace mvmodal {

enum class outcome : int {
    done = 0,         // stamped; or, for MVSHOW, every image holds a model
    failed = 1,       // an image could not be stamped or read, and said why
    usage = 2,        // wrong arguments or an unknown model: nothing was opened
    some_unknown = 3, // MVSHOW: every image was read, some hold no model's code
};

} // namespace mvmodal
