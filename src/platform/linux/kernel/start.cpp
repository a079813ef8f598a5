// The process entry of the build that links no C library. The kernel starts
// the tool at _start with argc, the arguments and the environment on the
// stack; _start runs what static initialisers there are, calls main and
// ends the process with its status. There is no atexit, no TLS and no
// errno to set up.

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

#if defined(__x86_64__)
// argc and argv are kept in registers the calls preserve; the ABI wants the
// stack 16-byte aligned at each call.
__asm__(".text\n"
        ".global _start\n"
        ".type _start, @function\n"
        "_start:\n"
        "    xor %ebp, %ebp\n"
        "    mov (%rsp), %r12\n"
        "    lea 8(%rsp), %r13\n"
        "    and $-16, %rsp\n"
        "    call mvmodal_run_initialisers\n"
        "    mov %r12d, %edi\n"
        "    mov %r13, %rsi\n"
        "    call main\n"
        "    mov %eax, %edi\n"
        "    mov $" MVMODAL_NUMBER(__NR_exit_group) ", %eax\n"
        "    syscall\n"
        "    hlt\n"
        ".size _start, . - _start\n");
#elif defined(__aarch64__)
__asm__(".text\n"
        ".global _start\n"
        ".type _start, %function\n"
        "_start:\n"
        "    mov x29, #0\n"
        "    mov x30, #0\n"
        "    ldr x19, [sp]\n"
        "    add x20, sp, #8\n"
        "    bl mvmodal_run_initialisers\n"
        "    mov x0, x19\n"
        "    mov x1, x20\n"
        "    bl main\n"
        "    mov x8, #" MVMODAL_NUMBER(__NR_exit_group) "\n"
        "    svc #0\n"
        "    brk #0\n"
        ".size _start, . - _start\n");
#else
#error "no process entry for this architecture: build with MVMODAL_NO_LIBC=OFF"
#endif
