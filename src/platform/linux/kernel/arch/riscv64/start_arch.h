#pragma once

// _start of 64-bit RISC-V (riscv64), which kernel/start.cpp includes.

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
