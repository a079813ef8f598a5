/* The leanest stamper over the C library, one floor MVMODAL is measured
 * against. It makes the calls MVMODAL makes and nothing more: what the path
 * names, open, the size, the file-size limit, the field's blocks and old
 * bytes, the signals held over the write of KR8's 4 bytes and the flush,
 * close. No output; only the exit status tells. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

int main(int argc, char **argv) {
    static const unsigned char code[4] = {0xA8, 0, 0, 0};
    unsigned char old[4];
    struct stat st;
    struct rlimit limit;
    struct sigaction ignore = {.sa_handler = SIG_IGN};
    sigset_t all, held;
    int fd, ok;

    if (argc != 2 || stat(argv[1], &st) != 0 || !S_ISREG(st.st_mode) ||
        (fd = open(argv[1], O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)) < 0)
        return 1;
    if (fstat(fd, &st) != 0 || st.st_size < 8 || getrlimit(RLIMIT_FSIZE, &limit) != 0 ||
        (limit.rlim_cur != RLIM_INFINITY && (rlim_t)st.st_size - 4 > limit.rlim_cur) ||
        fallocate(fd, FALLOC_FL_KEEP_SIZE, st.st_size - 8, 4) != 0 ||
        pread(fd, old, 4, st.st_size - 8) != 4 || sigaction(SIGXFSZ, &ignore, NULL) != 0)
        return 1;
    sigfillset(&all);
    if (sigprocmask(SIG_BLOCK, &all, &held) != 0)
        return 1;
    ok = pwrite(fd, code, 4, st.st_size - 8) == 4 && fdatasync(fd) == 0;
    sigprocmask(SIG_SETMASK, &held, NULL);
    return close(fd) != 0 || !ok;
}
