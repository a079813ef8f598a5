// The process entry of the WASI module. The runtime calls _start; the
// arguments come from the runtime into static storage (there is no heap),
// main runs, and its status ends the process. There are no static
// initialisers to run, no atexit and no errno.

#include <cstddef>

#include "platform/wasi/wasi.h"

namespace {

using namespace mvmodal::platform::wasi;

// As much as Linux passes to a process (ARG_MAX): the runtime cannot have
// been given more on its own command line.
constexpr std::size_t argument_room = 2 * 1024 * 1024;
constexpr std::size_t argument_count_room = argument_room / sizeof(char*) / 4;
char argument_bytes[argument_room];
char* arguments[argument_count_room + 1];

} // namespace

// clang's name for a main that takes argc and argv, on WebAssembly.
extern "C" int __main_argc_argv(int argc, char** argv);

extern "C" __attribute__((export_name("_start"))) void mvmodal_start() noexcept {
    std::size_t count = 0;
    std::size_t bytes = 0;
    // Arguments beyond the room, or none to be had, leave the tool with
    // none: it prints its usage text.
    int argc = 0;
    if (mvmodal_wasi_args_sizes_get(&count, &bytes) == success &&
        count <= argument_count_room && bytes <= argument_room &&
        mvmodal_wasi_args_get(arguments, argument_bytes) == success) {
        argc = static_cast<int>(count);
    }
    arguments[argc] = nullptr;
    mvmodal_wasi_proc_exit(static_cast<std::uint32_t>(__main_argc_argv(argc, arguments)));
}
