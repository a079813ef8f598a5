#pragma once

// _start of 32-bit MIPS, o32, little-endian (mipsel), which kernel/start.cpp
// includes.

// Code with abicalls finds its global pointer from its own address, which
// its caller leaves in $25 ($t9): the stub puts each callee's there, as an
// absolute address, since there is no global pointer yet to find it by. A
// caller leaves its callee 16 bytes at the bottom of its frame for the four
// argument registers; the stack is 8-byte aligned at each call.
#define MVMODAL_ADDRESS_TO_T9(symbol)                                                  \
    "    lui $25, %hi(" symbol ")\n"                                                  \
    "    addiu $25, $25, %lo(" symbol ")\n"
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
        "    lw $16, 0($sp)\n"
        "    addiu $17, $sp, 4\n"
        "    li $8, -16\n"
        "    and $sp, $sp, $8\n"
        "    addiu $sp, $sp, -16\n"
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
