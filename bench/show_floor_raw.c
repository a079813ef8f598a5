/* MVSHOW's physical floor: the least its promises need, made straight to
 * the kernel from a process entry of its own, with no C library to start.
 * For each image: a look through a descriptor that neither reads nor
 * writes it (O_PATH and statx), the very file reopened for reading through
 * /proc (checked to be procfs once a run, by its path), one read of the
 * code field and two closes; the line, kept to one line, gathered with the
 * others into writes of whole lines of at most PIPE_BUF bytes, each line
 * at once when standard output is a terminal (asked once). Exit status 0,
 * 3 for an unknown code, 1 for an image it could not read. x86-64 and
 * i386 (the vDSO's entry, as MVSHOW's).
 *   cc -O2 -static -nostdlib -fno-stack-protector -no-pie show_floor_raw.c
 *   i686-linux-gnu-gcc -O2 -static -nostdlib -fno-stack-protector -no-pie show_floor_raw.c */
#include <asm/ioctls.h>
#include <asm/statfs.h>
#include <asm/termios.h>
#include <asm/unistd.h>
#include <linux/fcntl.h>
#include <linux/stat.h>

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
#define ARGS(...) SIX(__VA_ARGS__, 0, 0, 0, 0, 0, 0)
#define SIX(a, b, c, d, e, f, ...) a, b, c, d, e, f

#ifdef __NR_statfs64
#define STATFS(path, buf) sys(__NR_statfs64, ARGS((long)(path), sizeof *(buf), (long)(buf)))
typedef struct statfs64 statfs_buffer;
#else
#define STATFS(path, buf) sys(__NR_statfs, ARGS((long)(path), (long)(buf)))
typedef struct statfs statfs_buffer;
#endif

static const struct {
    const char *keyword;
    unsigned code;
} models[] = {{"MarloVane", 0xB8}, {"KR4", 0xA4}, {"KR8", 0xA8}, {"LR8", 0xC8},
              {"MR4", 0xD4},       {"MR8", 0xD8}, {"NR4", 0xE4}, {"NR8", 0xE8}};

static char out[4096];
static unsigned long used, line_start;
static int terminal = -1;

static void put_out(unsigned long size) {
    unsigned long done = 0;
    while (done < size) {
        long n = sys(__NR_write, ARGS(1, (long)(out + done), (long)(size - done)));
        if (n <= 0)
            break;
        done += (unsigned long)n;
    }
}

static void put(char c) {
    if (used == sizeof out) {
        unsigned long rest = used - line_start, i;
        put_out(line_start ? line_start : used);
        if (line_start == 0)
            rest = 0;
        for (i = 0; i < rest; ++i)
            out[i] = out[line_start + i];
        used = rest;
        line_start = 0;
    }
    out[used++] = c;
}

static void put_text(const char *text) {
    while (*text)
        put(*text++);
}

/* The path, escaped when it holds a backslash or a line end, then tail. */
static void line(const char *head, const char *path, const char *tail, const char *hex) {
    const char *p;
    int escaped = 0;
    for (p = path; *p; ++p)
        escaped |= *p == '\\' || *p == '\n' || *p == '\r';
    if (escaped)
        put('\\');
    put_text(head);
    for (p = path; *p; ++p) {
        if (escaped && (*p == '\\' || *p == '\n' || *p == '\r')) {
            put('\\');
            put(*p == '\n' ? 'n' : *p == '\r' ? 'r' : '\\');
        } else {
            put(*p);
        }
    }
    put_text(tail);
    if (hex) {
        put_text(hex);
        put('\n');
    }
    line_start = used;
    if (terminal < 0) {
        struct winsize size;
        terminal = sys(__NR_ioctl, ARGS(1, TIOCGWINSZ, (long)&size)) == 0;
    }
    if (terminal) {
        put_out(used);
        used = line_start = 0;
    }
}

static int show(long argc, char **argv) {
    const unsigned mask = STATX_TYPE | STATX_SIZE | STATX_INO;
    int worst = 0, proc = -1;
    long i;
    for (i = 1; i < argc; ++i) {
        const char *path = argv[i];
        struct statx st;
        unsigned char field[4];
        static const char prefix[] = "/proc/self/fd/";
        char reopen[32], digits[12];
        long looked, fd, n, k;
        unsigned code;
        int count = 0, at = 0;
        looked = sys(__NR_openat, ARGS(AT_FDCWD, (long)path, O_PATH | O_CLOEXEC));
        if (looked < 0) {
            line("Error open image file ", path, "\n", 0);
            worst = 1;
            continue;
        }
        if (sys(__NR_statx, ARGS(looked, (long)"", AT_EMPTY_PATH, mask, (long)&st)) != 0 ||
            (st.stx_mode & 0170000) != 0100000) {
            line("Error open image file ", path, "\n", 0);
            sys(__NR_close, ARGS(looked));
            worst = 1;
            continue;
        }
        if (st.stx_size < 8) {
            line("Error image file ", path, " is shorter than 8 bytes\n", 0);
            sys(__NR_close, ARGS(looked));
            worst = 1;
            continue;
        }
        if (proc < 0) {
            statfs_buffer fs;
            proc = STATFS("/proc", &fs) == 0 && fs.f_type == 0x9fa0;
            if (!proc)
                return 1;
        }
        while (prefix[at]) {
            reopen[at] = prefix[at];
            ++at;
        }
        n = looked;
        do
            digits[count++] = (char)('0' + n % 10);
        while ((n /= 10) != 0);
        while (count > 0)
            reopen[at++] = digits[--count];
        reopen[at] = 0;
        fd = sys(__NR_openat,
                 ARGS(AT_FDCWD, (long)reopen, O_RDONLY | O_NOCTTY | O_CLOEXEC | O_LARGEFILE));
        n = fd < 0 ? -1 : sys(__NR_pread64, ARGS(fd, (long)field, 4, PAIR(st.stx_size - 8)));
        k = fd < 0 ? 0 : sys(__NR_close, ARGS(fd));
        k |= sys(__NR_close, ARGS(looked));
        if (fd < 0) {
            line("Error open image file ", path, "\n", 0);
            worst = 1;
            continue;
        }
        if (n != 4 || k != 0) {
            line("Error read image file ", path, "\n", 0);
            worst = 1;
            continue;
        }
        code = field[0] | field[1] << 8 | (unsigned)field[2] << 16 | (unsigned)field[3] << 24;
        for (k = 0; k < (long)(sizeof models / sizeof *models); ++k)
            if (models[k].code == code)
                break;
        if (k < (long)(sizeof models / sizeof *models)) {
            char tail[16];
            const char *w = models[k].keyword;
            int t = 2;
            tail[0] = ':';
            tail[1] = ' ';
            while (*w)
                tail[t++] = *w++;
            tail[t++] = '\n';
            tail[t] = 0;
            line("", path, tail, 0);
        } else {
            char hex[9];
            int d;
            for (d = 0; d < 8; ++d)
                hex[d] = "0123456789ABCDEF"[(code >> (28 - 4 * d)) & 0xF];
            hex[8] = 0;
            line("", path, ": unknown code 0x", hex);
            if (worst == 0)
                worst = 3;
        }
    }
    put_out(used);
    return worst;
}

void floor_start(long *stack) {
    sys(__NR_exit_group, ARGS(show(stack[0], (char **)(stack + 1))));
}

#if defined(__x86_64__)
__asm__(".global _start\n"
        "_start:\n"
        "    mov %rsp, %rdi\n"
        "    and $-16, %rsp\n"
        "    call floor_start\n"
        "    hlt\n");
#else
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
