// MVSHOW [--] ImageFile...: prints the model each ImageFile is stamped for.

#include "cli/show_models.h"

#ifdef _WIN32
int wmain(int argc, wchar_t** argv)
#else
int main(int argc, char** argv)
#endif
{
    return static_cast<int>(mvmodal::show_models(argc, argv));
}
