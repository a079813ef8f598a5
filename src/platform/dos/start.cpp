// The start of MVMODAL.COM. DOS loads the image at offset 100h of a segment
// that begins with the program segment prefix, sets CS, DS, ES and SS to it
// and jumps to 100h. From here on, the code is 32-bit code in real mode:
// every address must stay below 64 KiB.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/dos/command_tail.h"
#include "platform/dos/int21.h"

extern "C" {

// Laid out by com.ld.
extern char __bss_start[];
extern char __bss_end[];
extern void (*__init_array_start[])();
extern void (*__init_array_end[])();
extern const unsigned char psp_tail_length[];
extern const char psp_tail[];

// The argument list that main gets: the program's name, the arguments and
// a null pointer.
constexpr int max_arguments = 64;
char* mvmodal_dos_argv[1 + max_arguments + 1];

int mvmodal_dos_start() noexcept;
}

namespace {

// DOS keeps the program's path after its environment, outside the segment;
// nothing reads argv[0], so it is the name the user types.
char program_name[] = "MVMODAL";
char argument_text[mvmodal::platform::dos::max_tail_length + 1];

} // namespace

// DOS gives a .COM program a stack at the top of its segment, but says
// nothing of the upper half of ESP, which 32-bit code uses whole. The
// program sets a stack of its own with ESP < 64 KiB, then calls main with
// the argument list and ends with its status through 4Ch.
asm(".section .text.start,\"ax\",@progbits\n"
    ".globl _start\n"
    "_start:\n"
    "    cld\n"
    "    movl $__stack_top, %esp\n"
    "    calll mvmodal_dos_start\n"
    "    pushl $mvmodal_dos_argv\n"
    "    pushl %eax\n"
    "    calll main\n"
    "    movb $0x4c, %ah\n"
    "    int $0x21\n"
    // Ctrl-Break while it is held: DOS carries on with the call it was in.
    ".globl mvmodal_dos_ignore_break\n"
    "mvmodal_dos_ignore_break:\n"
    "    iretw\n"
    // A critical error (a write-protected or missing disk) fails the call
    // instead of asking Abort, Retry, Fail.
    ".globl mvmodal_dos_fail_critical\n"
    "mvmodal_dos_fail_critical:\n"
    "    movb $3, %al\n"
    "    iretw\n"
    ".previous\n");

// Zeroes the BSS, installs the critical-error handler for the whole run
// (DOS puts back the old one from the program segment prefix at exit),
// runs the constructors, if any, and splits the command tail. Gives argc.
int mvmodal_dos_start() noexcept {
    std::memset(__bss_start, 0, static_cast<std::size_t>(__bss_end - __bss_start));
    namespace dos = mvmodal::platform::dos;
    dos::set_interrupt_vector(dos::critical_error_vector,
                              dos::own_handler(dos::mvmodal_dos_fail_critical));
    for (auto* init = __init_array_start; init != __init_array_end; ++init) {
        (*init)();
    }
    std::size_t length = psp_tail_length[0];
    if (length > dos::max_tail_length) {
        length = dos::max_tail_length;
    }
    mvmodal_dos_argv[0] = program_name;
    const int count = dos::split_command_tail(psp_tail, length, argument_text,
                                              mvmodal_dos_argv + 1, max_arguments);
    const int argc = 1 + (count < max_arguments ? count : max_arguments);
    mvmodal_dos_argv[argc] = nullptr;
    return argc;
}
