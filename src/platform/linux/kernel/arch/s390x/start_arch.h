#pragma once

// _start of IBM Z (s390x), which kernel/start.cpp includes.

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
