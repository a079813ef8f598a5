// The process entry of the WASI module. The runtime calls _start; the
// arguments come from the runtime into memory grown to their size (there is
// no heap), main runs, and its status ends the process. There are no static
// initialisers to run, no atexit and no errno.

#include <climits>
#include <cstddef>
#include <cstdint>

#include "platform/wasi/wasi.h"

namespace {

using namespace mvmodal::platform::wasi;

char* no_arguments[1] = {nullptr};

// The arguments, however many the launcher passes, each a pointer and its
// bytes; none when they cannot be had or there is no room for them, and the
// tool prints its usage text.
char** arguments(int& argc) noexcept {
    argc = 0;
    std::size_t count = 0;
    std::size_t bytes = 0;
    if (mvmodal_wasi_args_sizes_get(&count, &bytes) != success ||
        count >= static_cast<std::size_t>(INT_MAX) ||
        count >= (SIZE_MAX - bytes) / sizeof(char*)) {
        return no_arguments;
    }
    void* const at = room((count + 1) * sizeof(char*) + bytes);
    if (at == nullptr) {
        return no_arguments;
    }
    char** const pointers = static_cast<char**>(at);
    if (mvmodal_wasi_args_get(pointers, reinterpret_cast<char*>(pointers + count + 1)) !=
        success) {
        return no_arguments;
    }
    pointers[count] = nullptr;
    argc = static_cast<int>(count);
    return pointers;
}

} // namespace

// clang's name for a main that takes argc and argv, on WebAssembly.
extern "C" int __main_argc_argv(int argc, char** argv);

extern "C" __attribute__((export_name("_start"))) void mvmodal_start() noexcept {
    int argc = 0;
    char** const argv = arguments(argc);
    mvmodal_wasi_proc_exit(static_cast<std::uint32_t>(__main_argc_argv(argc, argv)));
}
