#pragma once

// _start of 64-bit x86 (amd64), which kernel/start.cpp includes.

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
