// The slot of a pure virtual function, which a vtable of an abstract class
// names, and the memory the tool grows; the functions a compiler calls on
// its own are in freestanding/memory.cpp.

#include "platform/wasi/wasi.h"

namespace mvmodal::platform::wasi {

void* room(std::size_t size) noexcept {
    constexpr std::size_t page = 65536;
    if (size > SIZE_MAX - page) {
        return nullptr;
    }
    const std::size_t old = __builtin_wasm_memory_grow(0, (size + page - 1) / page);
    if (old == SIZE_MAX) {
        return nullptr;
    }
    return reinterpret_cast<void*>(old * page);
}

} // namespace mvmodal::platform::wasi

extern "C" {

// Only a broken build calls a pure virtual function: end at once.
[[noreturn]] void __cxa_pure_virtual() noexcept {
    mvmodal::platform::wasi::mvmodal_wasi_proc_exit(127);
}

} // extern "C"
