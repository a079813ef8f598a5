#include "cli/usage.h"

#include "cli/version.h"
#include "platform/console.h"

namespace mvmodal {

namespace {

// The notice line is MVMODAL's but for the name: both come in one release.
constexpr char text[] =
    "\nMarloVane modal viewer ....\n"
    MVMODAL_NOTICE_OF("MVSHOW")
    "==================================================================\n"
    "\n"
    "[USAGE]\n\n"
    "MVSHOW [--] ImageFile...\n"
    "MVSHOW --help | --version\n\n"
    "Prints the model each ImageFile is stamped for, one line per image:\n"
    "ImageFile: Model, or ImageFile: unknown code 0xXXXXXXXX\n";

constexpr char version_text[] = "MVSHOW " MVMODAL_VERSION "\n";

} // namespace

const std::string_view show_usage_text{text, sizeof text - 1};
const std::string_view show_version_text{version_text, sizeof version_text - 1};

bool print_show_usage() noexcept { return platform::print(show_usage_text); }

bool print_show_version() noexcept { return platform::print(show_version_text); }

} // namespace mvmodal
