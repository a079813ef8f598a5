#include "cli/select_model.h"

#include "cli/model_table.h"
#include "stamp/image_stamp.h"

namespace mvmodal {

outcome select_model(int argc, const platform::native_char* const* argv) noexcept {
    // The program's name, ImageFile and Model: nothing more, nothing less.
    if (argc != 3) {
        return outcome::usage;
    }
    // Named as the usage text names them.
    const platform::native_char* const ImageFile = argv[1];
    const platform::native_char* const Model = argv[2];

    const auto code = find_model_code(Model);
    if (!code) {
        return outcome::usage;
    }
    return stamp_model_code(ImageFile, *code) == image_status::done
               ? outcome::done
               : outcome::failed;
}

} // namespace mvmodal
