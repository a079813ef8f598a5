#include "cli/usage.h"

#include "cli/version.h"
#include "platform/console.h"

namespace mvmodal {

namespace {

// The notice line is MVMODAL's, word for word: both come in one release.
constexpr char text[] =
    "\nMarloVane modal viewer ....\n"
    MVMODAL_NOTICE
    "==================================================================\n"
    "\n"
    "[USAGE]\n\n"
    "MVSHOW ImageFile...\n\n"
    "Prints the model each ImageFile is stamped for, one line per image:\n"
    "ImageFile: Model, or ImageFile: unknown code 0xXXXXXXXX\n";

} // namespace

const std::string_view show_usage_text{text, sizeof text - 1};

void print_show_usage() noexcept { platform::print(show_usage_text); }

} // namespace mvmodal
