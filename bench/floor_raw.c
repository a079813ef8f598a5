/* The physical floor: floor.c's calls, made straight to the kernel from a
 * process entry of its own, with no C library to start. x86-64 only.
 *   cc -O2 -static -nostdlib -fno-stack-protector -no-pie floor_raw.c */
#include <asm/stat.h>
#include <asm/unistd.h>
#include <linux/falloc.h>
#include <linux/fcntl.h>
#include <linux/resource.h>

static long sys(long n, long a, long b, long c, long d) {
    register long r10 __asm__("r10") = d;
    long result;
    __asm__ volatile("syscall"
                     : "=a"(result)
                     : "a"(n), "D"(a), "S"(b), "d"(c), "r"(r10)
                     : "rcx", "r11", "memory");
    return result;
}

struct kernel_sigaction {
    long handler;
    unsigned long flags;
    long restorer;
    unsigned long mask;
};

static int stamp(long argc, char **argv) {
    static const unsigned char code[4] = {0xA8, 0, 0, 0};
    static const struct kernel_sigaction ignore = {1, 0, 0, 0};
    static const unsigned long all = ~0UL;
    unsigned long held;
    unsigned char old[4];
    struct stat st;
    struct rlimit64 limit;
    long fd, end, ok;

    if (argc != 2 || sys(__NR_newfstatat, AT_FDCWD, (long)argv[1], (long)&st, 0) != 0 ||
        (st.st_mode & 0170000) != 0100000 ||
        (fd = sys(__NR_openat, AT_FDCWD, (long)argv[1],
                  O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, 0)) < 0)
        return 1;
    if (sys(__NR_newfstatat, fd, (long)"", (long)&st, AT_EMPTY_PATH) != 0 || st.st_size < 8 ||
        sys(__NR_prlimit64, 0, RLIMIT_FSIZE, 0, (long)&limit) != 0 ||
        (unsigned long long)st.st_size - 4 > limit.rlim_cur)
        return 1;
    end = (long)st.st_size - 8;
    if (sys(__NR_fallocate, fd, FALLOC_FL_KEEP_SIZE, end, 4) != 0 ||
        sys(__NR_pread64, fd, (long)old, 4, end) != 4 ||
        sys(__NR_rt_sigaction, 25, (long)&ignore, 0, 8) != 0 ||
        sys(__NR_rt_sigprocmask, 0, (long)&all, (long)&held, 8) != 0)
        return 1;
    ok = sys(__NR_pwrite64, fd, (long)code, 4, end) == 4 && sys(__NR_fdatasync, fd, 0, 0, 0) == 0;
    sys(__NR_rt_sigprocmask, 2, (long)&held, 0, 8);
    return sys(__NR_close, fd, 0, 0, 0) != 0 || !ok;
}

void floor_start(long *stack) {
    sys(__NR_exit_group, stamp(stack[0], (char **)(stack + 1)), 0, 0, 0);
}

__asm__(".global _start\n"
        "_start:\n"
        "    mov %rsp, %rdi\n"
        "    and $-16, %rsp\n"
        "    call floor_start\n"
        "    hlt\n");
