#pragma once

// _start of 64-bit Arm (arm64), which kernel/start.cpp includes.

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
