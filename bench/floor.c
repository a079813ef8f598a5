/* The leanest possible stamper, the floor MVMODAL is measured against: open,
 * find the end, write the 4 bytes of KR8, flush, close. No checks beyond the
 * exit status, no output. */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int main(int argc, char **argv) {
    static const unsigned char code[4] = {0xA8, 0, 0, 0};
    struct stat st;
    int fd;

    if (argc != 2 || (fd = open(argv[1], O_RDWR)) < 0)
        return 1;
    if (fstat(fd, &st) != 0 || st.st_size < 8 ||
        pwrite(fd, code, 4, st.st_size - 8) != 4 || fdatasync(fd) != 0)
        return 1;
    return close(fd) != 0;
}
