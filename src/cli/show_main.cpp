// MVSHOW ImageFile...: prints the model each ImageFile is stamped for.

#include "cli/show_models.h"
#include "cli/usage.h"

#ifdef _WIN32
int wmain(int argc, wchar_t** argv)
#else
int main(int argc, char** argv)
#endif
{
    const mvmodal::outcome result = mvmodal::show_models(argc, argv);
    if (result == mvmodal::outcome::usage) {
        mvmodal::print_show_usage();
    }
    return static_cast<int>(result);
}
