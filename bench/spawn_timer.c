/* spawn_timer [--out FILE] BATCH COMMAND [ARG...]
 *   Runs the command BATCH times, one after another, as a shell loop would
 *   but without a shell's own cost. Prints the wall time per run in
 *   nanoseconds. With --out, each run's standard output is FILE, emptied
 *   first, as "COMMAND > FILE" would have it.
 * spawn_timer --profile COMMAND [ARG...]
 *   Runs it once and prints its peak RSS in KiB and the minor page faults
 *   it took, both read from the exec to its exit. (A parent's rusage would
 *   count the launcher's own pages and faults from before the exec.)
 * A run that does not exit 0 stops it with status 1. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char **environ;

static long long now_ns(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000000000LL + t.tv_nsec;
}

/* Field 10 of /proc/PID/stat: the minor faults so far. */
static long minor_faults(pid_t pid) {
    char path[64], line[1024];
    snprintf(path, sizeof path, "/proc/%d/stat", (int)pid);
    FILE *stat = fopen(path, "r");
    if (stat == NULL)
        return -1;
    const int got = fgets(line, sizeof line, stat) != NULL;
    fclose(stat);
    /* After the command's name, which may hold blanks, in parentheses;
     * each blank then starts the next field, from the third on. */
    const char *field = got ? strrchr(line, ')') : NULL;
    long value = -1;
    for (int i = 3; field != NULL && i <= 10; ++i) {
        field = strchr(field + 1, ' ');
        if (field != NULL && i == 10)
            value = strtol(field + 1, NULL, 10);
    }
    return value;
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

static int profile(char **command) {
    const pid_t pid = fork();
    int status;
    if (pid == 0) {
        ptrace(PTRACE_TRACEME, 0, NULL, NULL);
        execv(command[0], command);
        _exit(127);
    }
    /* Stopped at the exec; then again just before it exits. */
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFSTOPPED(status))
        return 1;
    const long faults_at_exec = minor_faults(pid);
    if (faults_at_exec < 0 ||
        ptrace(PTRACE_SETOPTIONS, pid, NULL, (void *)PTRACE_O_TRACEEXIT) != 0 ||
        ptrace(PTRACE_CONT, pid, NULL, NULL) != 0 ||
        waitpid(pid, &status, 0) != pid || !WIFSTOPPED(status))
        return 1;
    const long kib = peak_rss_kib(pid);
    const long faults = minor_faults(pid) - faults_at_exec;
    if (ptrace(PTRACE_CONT, pid, NULL, NULL) != 0 ||
        waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0 || kib < 0 || faults < 0)
        return 1;
    printf("%ld %ld\n", kib, faults);
    return 0;
}

int main(int argc, char **argv) {
    if (argc >= 3 && strcmp(argv[1], "--profile") == 0)
        return profile(argv + 2);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (argc >= 3 && strcmp(argv[1], "--out") == 0) {
        posix_spawn_file_actions_addopen(&actions, 1, argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0644);
        argc -= 2;
        argv += 2;
    }
    if (argc < 3 || strtol(argv[1], NULL, 10) < 1) {
        fprintf(stderr, "usage: spawn_timer [--out FILE] BATCH|--profile COMMAND [ARG...]\n");
        return 2;
    }
    const long batch = strtol(argv[1], NULL, 10);
    const long long start = now_ns();
    for (long i = 0; i < batch; ++i) {
        pid_t pid;
        int status;
        if (posix_spawn(&pid, argv[2], &actions, NULL, argv + 2, environ) != 0 ||
            waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
            WEXITSTATUS(status) != 0) {
            fprintf(stderr, "spawn_timer: %s failed\n", argv[2]);
            return 1;
        }
    }
    const long long elapsed = now_ns() - start;
    printf("%lld\n", elapsed / batch);
    return 0;
}
