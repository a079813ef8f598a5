// The process entry of the WASI module. The runtime calls _start; the
// arguments come from the runtime into memory grown to their size (there is
// no heap), main runs, and its status ends the process. There are no static
// initialisers to run, no atexit and no errno.

#include <climits>
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/wasi/strings.h"
#include "platform/wasi/wasi.h"

namespace {

using namespace mvmodal::platform::wasi;

char* no_arguments[1] = {nullptr};

} // namespace

// clang's name for a main that takes argc and argv, on WebAssembly.
extern "C" int __main_argc_argv(int argc, char** argv);

extern "C" __attribute__((export_name("_start"))) void mvmodal_start() noexcept {
    // Arguments that cannot be had, or more than main can count, leave the
    // tool with none: it prints its usage text.
    const std::span<char*> arguments =
        read_strings(mvmodal_wasi_args_sizes_get, mvmodal_wasi_args_get);
    const bool usable = !arguments.empty() && arguments.size() < INT_MAX;
    char** const argv = usable ? arguments.data() : no_arguments;
    const int argc = usable ? static_cast<int>(arguments.size()) : 0;
    mvmodal_wasi_proc_exit(static_cast<std::uint32_t>(__main_argc_argv(argc, argv)));
}
