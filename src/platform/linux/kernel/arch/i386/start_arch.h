#pragma once

// _start of 32-bit x86 (i386), which kernel/start.cpp includes.

// The kernel's fast entry, from the auxiliary vector past the environment
// (see syscall_arch.h); the arguments on the stack, which is 16-byte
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
