#pragma once

// _start of 64-bit MIPS, n64, little-endian (mips64el), which kernel/start.cpp
// includes.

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
