/* The leanest stamper over the C library, one floor MVMODAL is measured
 * against. It makes the calls MVMODAL makes and nothing more: a look at what
 * the path names through a descriptor that neither reads nor writes it, its
 * size, the file-size limit, SIGXFSZ ignored, /proc checked by its path to
 * be procfs, the very file looked at opened anew for writing through it, its size
 * again, the field's blocks and old bytes, the signals held over the write
 * of KR8's 4 bytes, the flush, the two closes. No output; only the exit
 * status tells. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/vfs.h>
#include <unistd.h>

int main(int argc, char **argv) {
    static const unsigned char code[4] = {0xA8, 0, 0, 0};
    static const unsigned long long all = ~0ULL;
    unsigned long long held;
    unsigned char old[4];
    char reopen[32];
    struct stat st;
    struct statfs fs;
    struct rlimit limit;
    struct sigaction ignore = {.sa_handler = SIG_IGN};
    int looked, fd, ok;

    if (argc != 2 || (looked = open(argv[1], O_PATH | O_CLOEXEC)) < 0 ||
        fstat(looked, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 8 ||
        getrlimit(RLIMIT_FSIZE, &limit) != 0 ||
        (limit.rlim_cur != RLIM_INFINITY && (rlim_t)st.st_size - 4 > limit.rlim_cur) ||
        sigaction(SIGXFSZ, &ignore, NULL) != 0)
        return 1;
    if (statfs("/proc", &fs) != 0 || fs.f_type != 0x9fa0)
        return 1;
    snprintf(reopen, sizeof reopen, "/proc/self/fd/%d", looked);
    fd = open(reopen, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0 || fstat(fd, &st) != 0 || st.st_size < 8 ||
        fallocate(fd, FALLOC_FL_KEEP_SIZE, st.st_size - 8, 4) != 0 ||
        pread(fd, old, 4, st.st_size - 8) != 4 ||
        /* The kernel's call: the C library's would leave out its own signals. */
        syscall(SYS_rt_sigprocmask, SIG_BLOCK, &all, &held, 8) != 0)
        return 1;
    ok = pwrite(fd, code, 4, st.st_size - 8) == 4;
    syscall(SYS_rt_sigprocmask, SIG_SETMASK, &held, NULL, 8);
    ok = ok && fdatasync(fd) == 0;
    return close(fd) != 0 || close(looked) != 0 || !ok;
}
