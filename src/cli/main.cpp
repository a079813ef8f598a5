// MVMODAL ImageFile Model: stamps the code of Model into ImageFile.

#include "cli/select_model.h"
#include "cli/usage.h"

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
    return static_cast<int>(result);
}
