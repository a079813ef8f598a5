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

#if defined(__x86_64__)
// The stack 16-byte aligned at each call.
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
#elif defined(__i386__)
// The kernel's fast entry, from the auxiliary vector past the environment
// (see kernel/syscall.h); the arguments on the stack, which is 16-byte
// aligned at each call.
#include <asm/auxvec.h>
__asm__(".text\n"
        ".global _start\n"
        ".type _start, @function\n"
        "_start:\n"
        "    xor %ebp, %ebp\n"
        "    mov (%esp), %esi\n"
        "    lea 4(%esp), %edi\n"
        "    lea 4(%edi,%esi,4), %eax\n"
        "1:  cmpl $0, (%eax)\n"
        "    lea 4(%eax), %eax\n"
        "    jne 1b\n"
        "2:  mov (%eax), %ecx\n"
        "    test %ecx, %ecx\n"
        "    jz 4f\n"
        "    add $8, %eax\n"
        "    cmp $" MVMODAL_NUMBER(AT_SYSINFO) ", %ecx\n"
        "    jne 2b\n"
        "    mov -4(%eax), %ecx\n"
        "    mov %ecx, mvmodal_kernel_entry\n"
        "4:  and $-16, %esp\n"
        "    call mvmodal_run_initialisers\n"
        "    sub $8, %esp\n"
        "    push %edi\n"
        "    push %esi\n"
        "    call main\n"
        "    mov %eax, %ebx\n"
        "    mov $" MVMODAL_NUMBER(__NR_exit_group) ", %eax\n"
        "    call *mvmodal_kernel_entry\n"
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
#elif defined(__arm__)
// In whichever instruction set the compiler is writing, Arm or Thumb; the
// stack 8-byte aligned at each call.
__asm__(".text\n"
        ".syntax unified\n"
        ".global _start\n"
        ".type _start, %function\n"
        "_start:\n"
        "    mov r0, #0\n"
        "    mov fp, r0\n"
        "    mov lr, r0\n"
        "    ldr r4, [sp]\n"
        "    add r5, sp, #4\n"
        "    mov r0, sp\n"
        "    bic r0, r0, #7\n"
        "    mov sp, r0\n"
        "    bl mvmodal_run_initialisers\n"
        "    mov r0, r4\n"
        "    mov r1, r5\n"
        "    bl main\n"
        "    mov r7, #" MVMODAL_NUMBER(__NR_exit_group) "\n"
        "    svc #0\n"
        "1:  b 1b\n"
        ".size _start, . - _start\n");
#elif defined(__s390x__)
// Every caller leaves 160 bytes at the bottom of its frame for its callee
// to save registers in; the back chain ends at 0.
__asm__(".text\n"
        ".global _start\n"
        ".type _start, @function\n"
        "_start:\n"
        "    lg %r10, 0(%r15)\n"
        "    la %r11, 8(%r15)\n"
        "    aghi %r15, -160\n"
        "    nill %r15, 0xfff0\n"
        "    xc 0(8,%r15), 0(%r15)\n"
        "    brasl %r14, mvmodal_run_initialisers\n"
        "    lgr %r2, %r10\n"
        "    lgr %r3, %r11\n"
        "    brasl %r14, main\n"
        "    lghi %r1, " MVMODAL_NUMBER(__NR_exit_group) "\n"
        "    svc 0\n"
        "    .word 0\n"
        ".size _start, . - _start\n");
#elif defined(__mips__)
// Code with abicalls finds its global pointer from its own address, which
// its caller leaves in $25 ($t9): the stub puts each callee's there, as an
// absolute address, since there is no global pointer yet to find it by.
#define MVMODAL_ADDRESS_TO_T9(symbol)                                                  \
    "    lui $25, %highest(" symbol ")\n"                                             \
    "    daddiu $25, $25, %higher(" symbol ")\n"                                      \
    "    dsll $25, $25, 16\n"                                                         \
    "    daddiu $25, $25, %hi(" symbol ")\n"                                          \
    "    dsll $25, $25, 16\n"                                                         \
    "    daddiu $25, $25, %lo(" symbol ")\n"
__asm__(".text\n"
        ".set push\n"
        ".set reorder\n"
        ".set noat\n"
        ".global _start\n"
        ".type _start, @function\n"
        ".ent _start\n"
        "_start:\n"
        "    move $fp, $0\n"
        "    move $31, $0\n"
        "    ld $16, 0($sp)\n"
        "    daddiu $17, $sp, 8\n"
        "    li $8, -16\n"
        "    and $sp, $sp, $8\n"
        MVMODAL_ADDRESS_TO_T9("mvmodal_run_initialisers")
        "    jalr $25\n"
        "    move $4, $16\n"
        "    move $5, $17\n"
        MVMODAL_ADDRESS_TO_T9("main")
        "    jalr $25\n"
        "    move $4, $2\n"
        "    li $2, " MVMODAL_NUMBER(__NR_exit_group) "\n"
        "    syscall\n"
        "    break\n"
        ".end _start\n"
        ".size _start, . - _start\n"
        ".set pop\n");
#elif defined(__powerpc64__)
// ELFv2 code reaches its data through the TOC pointer in r2, found here
// from _start's own address; every caller leaves a frame of at least 32
// bytes, whose back chain ends at 0.
__asm__(".text\n"
        ".global _start\n"
        ".type _start, @function\n"
        "_start:\n"
        "    bcl 20, 31, 1f\n"
        "1:  mflr 12\n"
        "    addis 2, 12, (.TOC. - 1b)@ha\n"
        "    addi 2, 2, (.TOC. - 1b)@l\n"
        "    ld 14, 0(1)\n"
        "    addi 15, 1, 8\n"
        "    clrrdi 1, 1, 4\n"
        "    li 0, 0\n"
        "    mtlr 0\n"
        "    stdu 0, -32(1)\n"
        "    bl mvmodal_run_initialisers\n"
        "    nop\n"
        "    mr 3, 14\n"
        "    mr 4, 15\n"
        "    bl main\n"
        "    nop\n"
        "    li 0, " MVMODAL_NUMBER(__NR_exit_group) "\n"
        "    sc\n"
        "    trap\n"
        ".size _start, . - _start\n");
#elif defined(__riscv)
// The linker may turn accesses near __global_pointer$ into ones relative
// to gp, which must then hold it: set without that relaxation, or the
// setting itself would read gp.
__asm__(".text\n"
        ".global _start\n"
        ".type _start, @function\n"
        "_start:\n"
        ".option push\n"
        ".option norelax\n"
        "    lla gp, __global_pointer$\n"
        ".option pop\n"
        "    li ra, 0\n"
        "    ld s0, 0(sp)\n"
        "    addi s1, sp, 8\n"
        "    andi sp, sp, -16\n"
        "    call mvmodal_run_initialisers\n"
        "    mv a0, s0\n"
        "    mv a1, s1\n"
        "    call main\n"
        "    li a7, " MVMODAL_NUMBER(__NR_exit_group) "\n"
        "    ecall\n"
        "    unimp\n"
        ".size _start, . - _start\n");
#else
#error "no process entry for this architecture: build with MVMODAL_NO_LIBC=OFF"
#endif
