#pragma once

// _start of 64-bit POWER, ELFv2, little-endian (ppc64el), which
// kernel/start.cpp includes.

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
