/*
 * Runs the tool as a child process on POSIX and gathers its output and how it ended. run_tool
 * builds the command line, makes one pipe for each output stream and forks; the child sets up its
 * descriptors, folder and limits in exec_child, while the parent reads both pipes in drain and
 * only then waits for the child. Setup that fails in the parent throws, whereas in the child it
 * shows as exit status 126, or 127 when the program cannot be executed. The remaining functions
 * tell the tests what kind of build they face and read or set file metadata.
 */
#include "harness.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// The tests make, stat and read images beyond 4 GiB on 32-bit machines too.
static_assert(sizeof(off_t) == 8, "the tests need 64-bit file offsets");

namespace e2e {

namespace {

// Counted from the start of drain, so the drain delay comes on top of it.
constexpr auto run_deadline = std::chrono::seconds(30);
// Long enough for the tool to have met the full pipe before it drains.
constexpr auto drain_delay = std::chrono::milliseconds(300);
constexpr char filler = 'f';

// Makes the pipe non-blocking and fills it; gives how many bytes it took.
std::size_t fill_nonblocking(int fd) {
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) {
        throw std::runtime_error("cannot make the pipe non-blocking");
    }
    const std::string block(4096, filler);
    std::size_t filled = 0;
    for (;;) {
        const ssize_t put = write(fd, block.data(), block.size());
        if (put > 0) {
            filled += static_cast<std::size_t>(put);
            continue;
        }
        // The pipe is full. One that holds 65536 bytes takes 16 blocks of 4096 and refuses the
        // next, so 65536 is returned.
        if (put < 0 && errno == EAGAIN) {
            return filled;
        }
        throw std::runtime_error("cannot fill the pipe");
    }
}

// Standard output as the sink asks, in the child before its exec.
bool redirect_output(output_sink sink) {
    switch (sink) {
    case output_sink::captured:
        return true;
    case output_sink::full_device: {
        const int full = ::open("/dev/full", O_WRONLY);
        // Descriptor 1 now leads to the device, so the harness's pipe gets nothing and the
        // captured output stays empty.
        return full >= 0 && dup2(full, 1) == 1 && close(full) == 0;
    }
    case output_sink::closed:
        return close(1) == 0;
    case output_sink::no_reader: {
        int ends[2];
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        // The read end is closed before the exec, so no reader is left when the tool writes. An
        // ignored signal stays ignored across exec, which is why setting it here reaches the tool.
        return pipe(ends) == 0 && close(ends[0]) == 0 && dup2(ends[1], 1) == 1 &&
               close(ends[1]) == 0 && sigaction(SIGPIPE, &ignore, nullptr) == 0;
    }
    }
    return false;
}

[[noreturn]] void exec_child(const std::vector<std::string>& command,
                             const run_options& options, int out, int err) {
    const int null_in = ::open("/dev/null", O_RDONLY);
    // dup2 clears close-on-exec on the copies, so descriptors 1 and 2 survive the exec while the
    // original pipe ends vanish with it. This must come before redirect_output, which replaces or
    // closes descriptor 1.
    if (null_in < 0 || dup2(null_in, 0) < 0 || dup2(out, 1) < 0 ||
        dup2(err, 2) < 0) {
        _exit(126);
    }
    if (!redirect_output(options.output)) {
        _exit(126);
    }
    if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) {
        _exit(126);
    }
    if (options.file_size_limit) {
        const auto bytes = static_cast<rlim_t>(*options.file_size_limit);
        // Both the soft and the hard limit are set, and they hold for a prefix command as well as
        // for the tool.
        const rlimit limit{bytes, bytes};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) {
            _exit(126);
        }
    }
    std::vector<char*> argv;
    for (const std::string& word : command) {
        argv.push_back(const_cast<char*>(word.c_str()));
    }
    argv.push_back(nullptr);
    // Looks the first word up in PATH when it has no slash, so a prefix can be named plainly, as
    // in strace.
    execvp(argv[0], argv.data());
    _exit(127);
}

// Reads both pipes to their end, or until the deadline.
bool drain(int out, int err, run_result& result) {
    const auto deadline = std::chrono::steady_clock::now() + run_deadline;
    // Both pipes are watched at once: reading one to its end first could leave the tool blocked on
    // the other when that fills.
    pollfd fds[] = {{out, POLLIN, 0}, {err, POLLIN, 0}};
    std::string* sinks[] = {&result.out, &result.err};
    int open_pipes = 2;
    while (open_pipes > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return false;
        }
        const int ready = poll(fds, 2, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready < 0) {
            throw std::runtime_error("poll failed");
        }
        for (int i = 0; i < 2; ++i) {
            // A hang-up sets revents even though only POLLIN was asked for, so a closed pipe gets
            // to the read below and gives 0.
            if (fds[i].fd < 0 || fds[i].revents == 0) {
                continue;
            }
            char buffer[4096];
            const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                // poll skips negative descriptors, so a finished pipe no longer wakes the loop.
                fds[i].fd = -1;
                --open_pipes;
            }
        }
    }
    return true;
}

} // namespace

fs::path tool_path() { return fs::path(MVMODAL_EXE); }

fs::path show_path() { return fs::path(MVSHOW_EXE); }

bool can_trace() {
    // Traces a trivial command for real, so a missing strace and one forbidden to trace both give
    // a nonzero status.
    return std::system("strace -o /dev/null true >/dev/null 2>&1") == 0;
}

bool wasi_built() {
#ifdef MVMODAL_WASI_BUILD
    return true;
#else
    return false;
#endif
}

// Fixed at build time: it stays true even where runs_directly finds that the kernel can start the
// tool without the emulator.
bool cross_built() {
#ifdef MVMODAL_EMULATOR
    return true;
#else
    return false;
#endif
}

namespace {

#ifdef MVMODAL_EMULATOR
// Whether the kernel runs the tool by itself, as it does for a processor it
// knows or one that binfmt_misc hands to qemu: then it is run as a user on
// this machine would run it. execv, unlike execvp, tries no shell on an
// executable it cannot load.
bool runs_directly() {
    // Static, so the probe runs once per process and later calls reuse its answer.
    static const bool direct = [] {
        const std::string tool = tool_path().string();
        const pid_t child = fork();
        if (child < 0) {
            throw std::runtime_error("fork failed");
        }
        if (child == 0) {
            const int null = ::open("/dev/null", O_RDWR);
            if (null < 0 || dup2(null, 0) < 0 || dup2(null, 1) < 0 || dup2(null, 2) < 0) {
                _exit(126);
            }
            char* const argv[] = {const_cast<char*>(tool.c_str()), nullptr};
            execv(argv[0], argv);
            _exit(127);
        }
        int wait_status = 0;
        while (waitpid(child, &wait_status, 0) < 0) {
            if (errno != EINTR) {
                throw std::runtime_error("waitpid failed");
            }
        }
        // Run without arguments, the tool must exit with its usage status, 2; a failed exec gives
        // 127 and so counts as not direct.
        return WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == exit_usage;
    }();
    return direct;
}
#endif

} // namespace

std::optional<std::uint64_t> allocated_bytes(const fs::path& file) {
    struct stat st {};
    if (stat(file.c_str(), &st) != 0) {
        throw std::runtime_error("cannot stat " + file.string());
    }
    // st_blocks counts units of 512 bytes, so 8 blocks are 4096 bytes; a sparse file can give less
    // than its length.
    return static_cast<std::uint64_t>(st.st_blocks) * 512;
}

int date_in_2040(const fs::path& file) {
    // 2040-06-01, UTC.
    constexpr time_t in_2040 = 2222208000;
    static_assert(sizeof(time_t) == 8, "the tests need 64-bit times");
    const timespec times[2] = {{in_2040, 0}, {in_2040, 0}};
    if (utimensat(AT_FDCWD, file.c_str(), times, 0) != 0) {
        throw std::runtime_error("cannot date " + file.string());
    }
    struct stat st {};
    if (stat(file.c_str(), &st) != 0) {
        throw std::runtime_error("cannot stat " + file.string());
    }
    struct tm utc {};
    gmtime_r(&st.st_mtim.tv_sec, &utc);
    // tm_year counts from 1900, so 140 stands for 2040. The time is read back from the file, so a
    // file system that cannot hold the date shows another year.
    return utc.tm_year + 1900;
}

run_result run_tool(const std::vector<std::string>& args,
                    const run_options& options) {
    std::vector<std::string> command = options.prefix;
#ifdef MVMODAL_EMULATOR
    if (!options.prefix_emulates && !runs_directly()) {
        // The order is prefix, emulator, tool, arguments, so a prefix such as strace starts the
        // emulator, which starts the tool.
        command.insert(command.end(), {MVMODAL_EMULATOR});
    }
#endif
    command.push_back(options.tool.value_or(tool_path()).string());
    command.insert(command.end(), args.begin(), args.end());

    int out[2];
    int err[2];
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    // Filled before the fork, so the tool's first write already meets a full pipe. The
    // non-blocking flag belongs to the open pipe, which the child's descriptor 1 shares.
    const std::size_t filled = options.full_nonblocking_out ? fill_nonblocking(out[1]) : 0;
    const pid_t child = fork();
    if (child < 0) {
        throw std::runtime_error("fork failed");
    }
    if (child == 0) {
        exec_child(command, options, out[1], err[1]);
    }
    // The parent must drop its write ends, or drain would never see the end of either pipe and
    // would run to the deadline.
    close(out[1]);
    close(err[1]);

    if (options.full_nonblocking_out) {
        std::this_thread::sleep_for(drain_delay);
    }
    run_result result;
    result.timed_out = !drain(out[0], err[0], result);
    // The filler comes out ahead of the tool's output. If only filler was read, the search gives
    // npos, which is not below filled; with nothing filled, the test cannot be true.
    if (result.out.find_first_not_of(filler) < filled) {
        throw std::runtime_error("the filler in the pipe came back changed");
    }
    result.out.erase(0, filled);
    // Killed before the wait below, which would otherwise last as long as the tool does.
    if (result.timed_out) {
        kill(child, SIGKILL);
    }
    close(out[0]);
    close(err[0]);

    int wait_status = 0;
    while (waitpid(child, &wait_status, 0) < 0) {
        if (errno != EINTR) {
            throw std::runtime_error("waitpid failed");
        }
    }
    // A tool killed at the deadline keeps status -1 and reports signal 9.
    if (WIFEXITED(wait_status)) {
        result.status = WEXITSTATUS(wait_status);
    } else if (WIFSIGNALED(wait_status)) {
        result.signal = WTERMSIG(wait_status);
    }
    return result;
}

} // namespace e2e
