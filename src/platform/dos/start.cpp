// The start of MVMODAL.COM and MVSHOW.COM alike. DOS loads the image at offset 100h of a segment
// that begins with the program segment prefix, sets CS, DS, ES and SS to it
// and jumps to 100h. From here on, the code is 32-bit code in real mode:
// every address must stay below 64 KiB.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/dos/command_tail.h"
#include "platform/dos/int21.h"
#include "platform/dos/memory_block.h"

extern "C" {

// Laid out by com.ld.
extern char __bss_start[];
extern char __bss_end[];
extern void (*__init_array_start[])();
extern void (*__init_array_end[])();
extern const unsigned char psp_tail_length[];
extern const char psp_tail[];
extern const std::uint16_t psp_memory_end[];
extern char __stack_top[];

// The argument list that main gets: the program's name, the arguments and
// a null pointer.
constexpr int max_arguments = 64;
char* mvmodal_dos_argv[1 + max_arguments + 1];

bool mvmodal_dos_block_holds_program() noexcept;
int mvmodal_dos_start() noexcept;
}

namespace {

// DOS keeps the program's path after its environment, outside the segment;
// nothing reads argv[0], so it is the name the user types.
char program_name[] = "MVMODAL";
char argument_text[mvmodal::platform::dos::max_tail_length + 1];

} // namespace

// DOS gives a .COM program a stack at the top of its segment, but says
// nothing of the upper half of ESP, which 32-bit code uses whole, and the
// top of the segment may lie beyond the block DOS gave the program. The
// program first asks, on a small stack inside its own image, which DOS
// loaded into the block, whether the block holds its data and stack; if
// not, it prints a line and ends with status 1, having written nothing
// outside the image. Then it sets its stack with ESP < 64 KiB, calls main
// with the argument list and ends with its status through 4Ch.
asm(".section .text.start,\"ax\",@progbits\n"
    ".globl _start\n"
    "_start:\n"
    "    cld\n"
    "    movl $boot_stack_top, %esp\n"
    "    calll mvmodal_dos_block_holds_program\n"
    "    testb %al, %al\n"
    "    jz too_little_memory\n"
    "    movl $__stack_top, %esp\n"
    "    calll mvmodal_dos_start\n"
    "    pushl $mvmodal_dos_argv\n"
    "    pushl %eax\n"
    "    calll main\n"
    "    movb $0x4c, %ah\n"
    "    int $0x21\n"
    "too_little_memory:\n"
    "    movw $0x4000, %ax\n"
    "    movw $1, %bx\n"
    "    movw $too_little_memory_line_end - too_little_memory_line, %cx\n"
    "    movw $too_little_memory_line, %dx\n"
    "    int $0x21\n"
    "    movw $0x4c01, %ax\n"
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
    ".pushsection .rodata.too_little_memory,\"a\",@progbits\n"
    "too_little_memory_line:\n"
    "    .ascii \"Error not enough memory\\r\\n\"\n"
    "too_little_memory_line_end:\n"
    ".popsection\n"
    // In the file, so in the block: the BSS may not be.
    ".pushsection .data.boot_stack,\"aw\",@progbits\n"
    "    .balign 4\n"
    "    .fill 64, 1, 0\n"
    "boot_stack_top:\n"
    ".popsection\n"
    ".previous\n");

// Everything the program uses lies below its stack's top, from the start
// of its segment, which is its program segment prefix.
bool mvmodal_dos_block_holds_program() noexcept {
    std::uint16_t own_segment;
    asm("movw %%cs, %0" : "=r"(own_segment));
    return mvmodal::platform::dos::block_holds(
        own_segment, psp_memory_end[0],
        static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(__stack_top)));
}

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
