/* The physical floor: MVMODAL's calls, as floor.c makes them, made
 * straight to the kernel from a process entry of its own, with no C
 * library to start; the looks are statx, as MVMODAL's are. x86-64 and i386 (64-bit offsets in register
 * pairs there, and the vDSO's entry, as MVMODAL's).
 *   cc -O2 -static -nostdlib -fno-stack-protector -no-pie floor_raw.c
 *   i686-linux-gnu-gcc -O2 -static -nostdlib -fno-stack-protector -no-pie floor_raw.c */
#include <asm/unistd.h>
#include <linux/falloc.h>
#include <linux/fcntl.h>
#include <linux/resource.h>
#include <linux/stat.h>
#include <asm/statfs.h>

#if defined(__x86_64__)
static inline long sys(long n, long a, long b, long c, long d, long e, long f) {
    register long r10 __asm__("r10") = d;
    register long r8 __asm__("r8") = e;
    register long r9 __asm__("r9") = f;
    long result;
    __asm__ volatile("syscall"
                     : "=a"(result)
                     : "a"(n), "D"(a), "S"(b), "d"(c), "r"(r10), "r"(r8), "r"(r9)
                     : "rcx", "r11", "memory");
    return result;
}
#define PAIR(v) (long)(v)
#elif defined(__i386__)
/* The kernel's fast entry from the vDSO, which _start finds; int $0x80
 * where there is none. The sixth argument in ebp, which no constraint
 * names; the entry named, as an operand might be reached through ebp. */
void int80(void);
__asm__(".text\nint80:\n    int $0x80\n    ret\n");
__attribute__((used)) void (*entry)(void) = int80;
static inline long sys(long n, long a, long b, long c, long d, long e, long f) {
    long result;
    __asm__ volatile("pushl %7\n\tpushl %%ebp\n\tmovl 4(%%esp), %%ebp\n\t"
                     "call *entry\n\tpopl %%ebp\n\taddl $4, %%esp"
                     : "=a"(result)
                     : "a"(n), "b"(a), "c"(b), "d"(c), "S"(d), "D"(e), "g"(f)
                     : "memory");
    return result;
}
#define PAIR(v) (long)(v), (long)((unsigned long long)(v) >> 32)
#else
#error "the floor is for x86-64 and i386"
#endif
/* A call's arguments, padded to six; a 64-bit value is one or two of them. */
#define ARGS(...) SIX(__VA_ARGS__, 0, 0, 0, 0, 0, 0)
#define SIX(a, b, c, d, e, f, ...) a, b, c, d, e, f

struct kernel_sigaction {
    long handler;
    unsigned long flags;
    long restorer;
    unsigned long mask[8 / sizeof(unsigned long)];
};

/* "/proc/self/fd/N", which opens the file behind descriptor N anew. */
static void proc_fd_path(long fd, char *text) {
    static const char prefix[] = "/proc/self/fd/";
    char digits[12];
    int count = 0;
    for (const char *p = prefix; *p; ++p)
        *text++ = *p;
    do
        digits[count++] = (char)('0' + fd % 10);
    while ((fd /= 10) != 0);
    while (count > 0)
        *text++ = digits[--count];
    *text = 0;
}

static int stamp(long argc, char **argv) {
    static const unsigned char code[4] = {0xA8, 0, 0, 0};
    static const struct kernel_sigaction ignore = {1, 0, 0, {0}};
    static const unsigned long long all = ~0ULL;
    const unsigned mask = STATX_TYPE | STATX_SIZE | STATX_INO;
    unsigned long long held;
    unsigned char old[4];
    char reopen[32];
    struct statx st;
    struct rlimit64 limit;
#ifdef __NR_statfs64
    struct statfs64 fs;
#define STATFS(path, buf) sys(__NR_statfs64, ARGS((long)(path), sizeof *(buf), (long)(buf)))
#else
    struct statfs fs;
#define STATFS(path, buf) sys(__NR_statfs, ARGS((long)(path), (long)(buf)))
#endif
    long looked, fd, ok;
    unsigned long long end;

    /* The look, through a descriptor that neither reads nor writes. */
    if (argc != 2 ||
        (looked = sys(__NR_openat, ARGS(AT_FDCWD, (long)argv[1], O_PATH | O_CLOEXEC))) < 0 ||
        sys(__NR_statx, ARGS(looked, (long)"", AT_EMPTY_PATH, mask, (long)&st)) != 0 ||
        (st.stx_mode & 0170000) != 0100000 || st.stx_size < 8 ||
        sys(__NR_prlimit64, ARGS(0, RLIMIT_FSIZE, 0, (long)&limit)) != 0 ||
        st.stx_size - 4 > limit.rlim_cur ||
        sys(__NR_rt_sigaction, ARGS(25, (long)&ignore, 0, 8)) != 0)
        return 1;
    /* The very file looked at, opened anew for writing through /proc,
     * once it is known, by its path, to be procfs. */
    if (STATFS("/proc", &fs) != 0 || fs.f_type != 0x9fa0)
        return 1;
    proc_fd_path(looked, reopen);
    fd = sys(__NR_openat, ARGS(AT_FDCWD, (long)reopen, O_RDWR | O_NOCTTY | O_CLOEXEC | O_LARGEFILE));
    if (fd < 0 ||
        sys(__NR_statx, ARGS(fd, (long)"", AT_EMPTY_PATH, mask, (long)&st)) != 0 ||
        st.stx_size < 8)
        return 1;
    end = st.stx_size - 8;
    if (sys(__NR_fallocate, ARGS(fd, FALLOC_FL_KEEP_SIZE, PAIR(end), PAIR(4))) != 0 ||
        sys(__NR_pread64, ARGS(fd, (long)old, 4, PAIR(end))) != 4 ||
        sys(__NR_rt_sigprocmask, ARGS(0, (long)&all, (long)&held, 8)) != 0)
        return 1;
    ok = sys(__NR_pwrite64, ARGS(fd, (long)code, 4, PAIR(end))) == 4;
    sys(__NR_rt_sigprocmask, ARGS(2, (long)&held, 0, 8));
    ok = ok && sys(__NR_fdatasync, ARGS(fd)) == 0;
    return sys(__NR_close, ARGS(fd)) != 0 || sys(__NR_close, ARGS(looked)) != 0 || !ok;
}

void floor_start(long *stack) {
    sys(__NR_exit_group, ARGS(stamp(stack[0], (char **)(stack + 1))));
}

#if defined(__x86_64__)
__asm__(".global _start\n"
        "_start:\n"
        "    mov %rsp, %rdi\n"
        "    and $-16, %rsp\n"
        "    call floor_start\n"
        "    hlt\n");
#else
/* AT_SYSINFO (32) in the auxiliary vector, past the environment. */
__asm__(".global _start\n"
        "_start:\n"
        "    mov %esp, %edx\n"
        "    mov (%esp), %eax\n"
        "    lea 8(%esp,%eax,4), %eax\n"
        "1:  cmpl $0, (%eax)\n"
        "    lea 4(%eax), %eax\n"
        "    jne 1b\n"
        "2:  mov (%eax), %ecx\n"
        "    test %ecx, %ecx\n"
        "    jz 3f\n"
        "    add $8, %eax\n"
        "    cmp $32, %ecx\n"
        "    jne 2b\n"
        "    mov -4(%eax), %ecx\n"
        "    mov %ecx, entry\n"
        "3:  and $-16, %esp\n"
        "    sub $12, %esp\n"
        "    push %edx\n"
        "    call floor_start\n"
        "    hlt\n");
#endif
