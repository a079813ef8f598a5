#pragma once

// _start of 32-bit Arm EABI, little-endian (armel, armhf), which
// kernel/start.cpp includes.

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
