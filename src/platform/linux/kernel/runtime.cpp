// The slot of a pure virtual function, which a vtable of an abstract class
// names; the functions a compiler calls on its own are in
// freestanding/memory.cpp.

#include <asm/unistd.h>

#include "platform/linux/kernel/syscall.h"

extern "C" {

// Only a broken build calls a pure virtual function: end at once.
[[noreturn]] void __cxa_pure_virtual() noexcept {
    for (;;) {
        mvmodal::platform::kernel::system_call(__NR_exit_group, 127);
    }
}

} // extern "C"
