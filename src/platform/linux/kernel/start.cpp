// The process entry of the build that links no C library. The kernel starts
// the tool at _start with argc, the arguments and the environment on the
// stack; _start sets up what the ABI needs before any C++ runs, runs what
// static initialisers there are, calls main and ends the process with its
// status. There is no atexit, no TLS and no errno to set up. argc and argv
// wait in registers that calls preserve.

#include <asm/unistd.h>

using initialiser = void (*)();

extern "C" {
// Laid out by the linker around every .init_array section.
extern const initialiser __init_array_start[];
extern const initialiser __init_array_end[];

void mvmodal_run_initialisers() noexcept {
    for (const initialiser* at = __init_array_start; at != __init_array_end; ++at) {
        (*at)();
    }
}
}

#define MVMODAL_STRING(x) #x
#define MVMODAL_NUMBER(x) MVMODAL_STRING(x)

// Each architecture's _start, in its folder of arch/.
#include "start_arch.h"
