// MVSHOW ImageFile...: prints the model each ImageFile is stamped for.

#include "cli/show_models.h"
#include "cli/usage.h"

namespace {

constexpr int exit_all_known = 0;
constexpr int exit_some_unreadable = 1;
constexpr int exit_usage = 2;
constexpr int exit_some_unknown = 3;

int exit_status(mvmodal::show_outcome result) noexcept {
    switch (result) {
    case mvmodal::show_outcome::all_known:
        return exit_all_known;
    case mvmodal::show_outcome::some_unknown:
        return exit_some_unknown;
    case mvmodal::show_outcome::some_unreadable:
        return exit_some_unreadable;
    case mvmodal::show_outcome::usage:
        break;
    }
    return exit_usage;
}

} // namespace

#ifdef _WIN32
int wmain(int argc, wchar_t** argv)
#else
int main(int argc, char** argv)
#endif
{
    const mvmodal::show_outcome result = mvmodal::show_models(argc, argv);
    if (result == mvmodal::show_outcome::usage) {
        mvmodal::print_show_usage();
    }
    return exit_status(result);
}
