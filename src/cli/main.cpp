// MVMODAL ImageFile Model: stamps the code of Model into ImageFile.

#include "cli/select_model.h"
#include "cli/usage.h"

namespace {

constexpr int exit_stamped = 0;
constexpr int exit_not_stamped = 1;
constexpr int exit_usage = 2;

int exit_status(mvmodal::outcome result) noexcept {
    switch (result) {
    case mvmodal::outcome::stamped:
        return exit_stamped;
    case mvmodal::outcome::not_stamped:
        return exit_not_stamped;
    case mvmodal::outcome::usage:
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
    const mvmodal::outcome result = mvmodal::select_model(argc, argv);
    if (result == mvmodal::outcome::usage) {
        mvmodal::print_usage();
    }
    return exit_status(result);
}
