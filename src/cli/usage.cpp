#include "cli/usage.h"

#include "cli/version.h"
#include "platform/console.h"

namespace mvmodal {

namespace {

// Byte for byte the text users and their scripts have always seen. The
// synopsis says "Modal" where the argument below is "Model": that is the
// text as it has always been printed, kept on purpose, not a typo to mend.
constexpr char text[] =
    "\nMarloVane modal selector ....\n"
    MVMODAL_NOTICE
    "==================================================================\n"
    "\n"
    "[USAGE]\n\n"
    "MVMODAL ImageFile Modal\n\n"
    "Arguments:\n"
    "ImageFile  Image file name\n"
    "Model      One of following choices:\n"
    "           MarloVane, KR4, KR8, LR8, MR4, MR8, NR4, NR8\n";

} // namespace

const std::string_view usage_text{text, sizeof text - 1};

void print_usage() noexcept { platform::print(usage_text); }

} // namespace mvmodal
