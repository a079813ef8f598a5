// The slot of a pure virtual function, which a vtable of an abstract class
// names; the functions a compiler calls on its own are in
// freestanding/memory.cpp.

#include "platform/wasi/wasi.h"

extern "C" {

// Only a broken build calls a pure virtual function: end at once.
[[noreturn]] void __cxa_pure_virtual() noexcept {
    mvmodal::platform::wasi::mvmodal_wasi_proc_exit(127);
}

} // extern "C"
