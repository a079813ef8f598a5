/* spawn_timer BATCH COMMAND [ARG...]
 *   Runs the command BATCH times, one after another, as a shell loop would
 *   but without a shell's own cost. Prints the wall time per run in
 *   nanoseconds and the median count of minor page faults of one run.
 * spawn_timer --rss COMMAND [ARG...]
 *   Runs it once and prints its peak RSS in KiB, read as it exits. (A
 *   parent's rusage would count the launcher's own pages from before the
 *   exec.)
 * A run that does not exit 0 stops it with status 1. */
#define _GNU_SOURCE
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char **environ;

static long long now_ns(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000000000LL + t.tv_nsec;
}

static int by_value(const void *a, const void *b) {
    const long x = *(const long *)a, y = *(const long *)b;
    return (x > y) - (x < y);
}

static long median(long *values, long count) {
    qsort(values, (size_t)count, sizeof *values, by_value);
    return values[count / 2];
}

static long peak_rss_kib(pid_t pid) {
    char path[64], line[256];
    long kib = -1;
    snprintf(path, sizeof path, "/proc/%d/status", (int)pid);
    FILE *status = fopen(path, "r");
    if (status == NULL)
        return -1;
    while (fgets(line, sizeof line, status) != NULL)
        if (strncmp(line, "VmHWM:", 6) == 0)
            kib = strtol(line + 6, NULL, 10);
    fclose(status);
    return kib;
}

static int measure_rss(char **command) {
    const pid_t pid = fork();
    int status;
    if (pid == 0) {
        ptrace(PTRACE_TRACEME, 0, NULL, NULL);
        execv(command[0], command);
        _exit(127);
    }
    /* Stopped at the exec; then again just before it exits. */
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFSTOPPED(status) ||
        ptrace(PTRACE_SETOPTIONS, pid, NULL, (void *)PTRACE_O_TRACEEXIT) != 0 ||
        ptrace(PTRACE_CONT, pid, NULL, NULL) != 0 ||
        waitpid(pid, &status, 0) != pid || !WIFSTOPPED(status))
        return 1;
    const long kib = peak_rss_kib(pid);
    if (ptrace(PTRACE_CONT, pid, NULL, NULL) != 0 ||
        waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0 || kib < 0)
        return 1;
    printf("%ld\n", kib);
    return 0;
}

int main(int argc, char **argv) {
    if (argc >= 3 && strcmp(argv[1], "--rss") == 0)
        return measure_rss(argv + 2);
    if (argc < 3 || strtol(argv[1], NULL, 10) < 1) {
        fprintf(stderr, "usage: spawn_timer BATCH|--rss COMMAND [ARG...]\n");
        return 2;
    }
    const long batch = strtol(argv[1], NULL, 10);
    long *faults = calloc((size_t)batch, sizeof *faults);
    if (faults == NULL)
        return 1;
    const long long start = now_ns();
    for (long i = 0; i < batch; ++i) {
        pid_t pid;
        int status;
        struct rusage usage;
        if (posix_spawn(&pid, argv[2], NULL, NULL, argv + 2, environ) != 0 ||
            wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) ||
            WEXITSTATUS(status) != 0) {
            fprintf(stderr, "spawn_timer: %s failed\n", argv[2]);
            return 1;
        }
        faults[i] = usage.ru_minflt;
    }
    const long long elapsed = now_ns() - start;
    printf("%lld %ld\n", elapsed / batch, median(faults, batch));
    return 0;
}
