#pragma once

// One system call, straight to the kernel: the number and up to six
// arguments in, the result or a negative error number out, whichever way
// the ABI reports an error. One small function per architecture, with what
// else its ABI makes differ; nothing else in the tool knows the registers.
//   signal_set_bytes    the kernel's sigset_t: 64 signals, 128 on MIPS
//   pairs_start_even    a 64-bit argument of a 32-bit ABI takes an even
//                       register and the next (Arm EABI, MIPS o32)
// and the kernel's struct sigaction, sigaction_of<signal set>.

// Each architecture's are in a folder of arch/, which the table of
// architectures (cmake/linux-architectures.txt) names in its kernel column
// and the build puts on the include path, before arch/generic/: what most
// architectures share.

#include <cstddef>

#include "sigaction_arch.h"
#include "syscall_arch.h"
