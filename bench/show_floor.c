/* MVSHOW's floor over the C library: the calls of show_floor_raw.c, made
 * through the static C library (its start included). For each image: a
 * look through a descriptor that neither reads nor writes it, the very
 * file reopened for reading through /proc (checked to be procfs once a
 * run, by its path), one read of the code field and two closes; the lines
 * gathered into writes of whole lines of at most PIPE_BUF bytes, each at
 * once to a terminal. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

static const struct {
    const char *keyword;
    unsigned code;
} models[] = {{"MarloVane", 0xB8}, {"KR4", 0xA4}, {"KR8", 0xA8}, {"LR8", 0xC8},
              {"MR4", 0xD4},       {"MR8", 0xD8}, {"NR4", 0xE4}, {"NR8", 0xE8}};

static char out[4096];
static size_t used, line_start;
static int terminal = -1;

static void put_out(size_t size) {
    size_t done = 0;
    while (done < size) {
        ssize_t n = write(1, out + done, size - done);
        if (n <= 0)
            break;
        done += (size_t)n;
    }
}

static void put(char c) {
    if (used == sizeof out) {
        const size_t rest = line_start ? used - line_start : 0;
        put_out(line_start ? line_start : used);
        memmove(out, out + line_start, rest);
        used = rest;
        line_start = 0;
    }
    out[used++] = c;
}

static void put_text(const char *text) {
    while (*text)
        put(*text++);
}

static void line(const char *head, const char *path, const char *tail) {
    const int escaped = strpbrk(path, "\\\n\r") != NULL;
    if (escaped)
        put('\\');
    put_text(head);
    for (const char *p = path; *p; ++p) {
        if (escaped && (*p == '\\' || *p == '\n' || *p == '\r')) {
            put('\\');
            put(*p == '\n' ? 'n' : *p == '\r' ? 'r' : '\\');
        } else {
            put(*p);
        }
    }
    put_text(tail);
    line_start = used;
    if (terminal < 0)
        terminal = isatty(1);
    if (terminal) {
        put_out(used);
        used = line_start = 0;
    }
}

int main(int argc, char **argv) {
    int worst = 0, proc = -1;
    for (int i = 1; i < argc; ++i) {
        const char *path = argv[i];
        struct stat st;
        struct statfs fs;
        unsigned char field[4];
        char reopen[32], tail[40];
        const int looked = open(path, O_PATH | O_CLOEXEC);
        if (looked < 0 || fstat(looked, &st) != 0 || !S_ISREG(st.st_mode)) {
            line("Error open image file ", path, "\n");
            if (looked >= 0)
                close(looked);
            worst = 1;
            continue;
        }
        if (st.st_size < 8) {
            line("Error image file ", path, " is shorter than 8 bytes\n");
            close(looked);
            worst = 1;
            continue;
        }
        if (proc < 0 && !(proc = statfs("/proc", &fs) == 0 && fs.f_type == 0x9fa0))
            return 1;
        snprintf(reopen, sizeof reopen, "/proc/self/fd/%d", looked);
        const int fd = open(reopen, O_RDONLY | O_NOCTTY | O_CLOEXEC);
        const ssize_t n = fd < 0 ? -1 : pread(fd, field, 4, st.st_size - 8);
        int closed = fd < 0 ? 0 : close(fd);
        closed |= close(looked);
        if (fd < 0 || n != 4 || closed != 0) {
            line(fd < 0 ? "Error open image file " : "Error read image file ", path, "\n");
            worst = 1;
            continue;
        }
        const unsigned code = field[0] | field[1] << 8 | (unsigned)field[2] << 16 |
                              (unsigned)field[3] << 24;
        size_t k = 0;
        while (k < sizeof models / sizeof *models && models[k].code != code)
            ++k;
        if (k < sizeof models / sizeof *models) {
            snprintf(tail, sizeof tail, ": %s\n", models[k].keyword);
        } else {
            snprintf(tail, sizeof tail, ": unknown code 0x%08X\n", code);
            if (worst == 0)
                worst = 3;
        }
        line("", path, tail);
    }
    put_out(used);
    return worst;
}
