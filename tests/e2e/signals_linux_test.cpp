// Signals that end the tool, sent at random moments over its whole run. The
// kernel copies a write page by page and gives up between two pages when a
// fatal signal is pending, so a code field that straddles a page boundary
// is where a write could be cut in half.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <ostream>
#include <csignal>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "harness.h"

extern char** environ;

namespace e2e {
namespace {

// Bounded in count and in time: a sanitized build starts far slower.
constexpr int most_rounds = 4000;
constexpr auto longest = std::chrono::seconds(6);
constexpr std::size_t page = 4096;
// The field starts 2 bytes before the end of the second page.
constexpr std::size_t image_size = 3 * page - 2 + 4 + 4;
constexpr std::size_t field = image_size - 8;
// 32 and 33 are the real-time signals that the C library keeps for its
// threads and leaves out of a mask it is asked to fill: they end the
// process all the same.
constexpr int deadly[] = {SIGTERM, SIGINT, SIGHUP, 32, 33};

// Starts programs with their output going nowhere, every signal at its
// default action and none blocked, the two real-time signals that glibc
// keeps for itself included: its posix_spawn hands those to the child
// ignored, an ignored signal stays ignored across exec, and its sigaction
// and sigprocmask will not touch them.
class quiet_spawner {
public:
    // The new process, or -1. The program is looked for on PATH.
    pid_t spawn(std::vector<std::string> command) const {
        std::vector<char*> argv;
        for (std::string& word : command) {
            argv.push_back(word.data());
        }
        argv.push_back(nullptr);
        const pid_t pid = fork();
        if (pid != 0) {
            return pid;
        }
        const int null = ::open("/dev/null", O_WRONLY);
        if (null < 0 || dup2(null, 1) < 0 || dup2(null, 2) < 0) {
            _exit(126);
        }
        // All zero is SIG_DFL and an empty mask in every ABI's layout.
        const unsigned char default_action[64] = {};
        const unsigned char no_signals[16] = {};
        constexpr long mask_size = (_NSIG - 1) / 8;
        for (int signal = 1; signal < _NSIG; ++signal) {
            if (signal != SIGKILL && signal != SIGSTOP) {
                syscall(SYS_rt_sigaction, signal, default_action, nullptr, mask_size);
            }
        }
        syscall(SYS_rt_sigprocmask, SIG_SETMASK, no_signals, nullptr, mask_size);
        execvp(argv[0], argv.data());
        _exit(127);
    }
};

class signal_race : public tool_test {
protected:
    void SetUp() override {
        static_assert(field % page == page - 2);
        // On tmpfs the race window is widest: no disk to wait for.
        fs::create_directory(dir / "mnt");
        mounted = mount("tmpfs", (dir / "mnt").c_str(), "tmpfs", 0, "size=1m") == 0;
        image = dir / "mnt/image.bin";
        original = pattern(image_size);
        write_bytes(image, original);
        fd = ::open(image.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(fd, 0);
    }

    void TearDown() override {
        if (fd >= 0) {
            close(fd);
        }
        if (mounted) {
            umount2((dir / "mnt").c_str(), MNT_DETACH);
        }
    }

    // Starts a stamp; gives its process.
    pid_t start() {
        const pid_t pid = spawner.spawn({tool_path().string(), image.string(), "KR8"});
        if (pid < 0) {
            ADD_FAILURE() << "cannot start " << tool_path();
        }
        return pid;
    }

    static int wait_for(pid_t pid) {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        return status;
    }

    std::string contents() const {
        std::string bytes(image_size + 1, '\0');
        const ssize_t got = pread(fd, bytes.data(), bytes.size(), 0);
        bytes.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
        return bytes;
    }

    void restore() const {
        ASSERT_EQ(pwrite(fd, original.data() + field, 4, field), 4);
    }

    bool mounted = false;
    fs::path image;
    std::string original;
    int fd = -1;
    quiet_spawner spawner;
};

TEST_F(signal_race, FieldHoldsTheOldCodeOrTheNewNeverHalfOfEach) {
    using clock = std::chrono::steady_clock;
    // How long a whole run takes here, so that the signals cover all of it.
    std::vector<clock::duration> times;
    for (int i = 0; i < 15; ++i) {
        const auto begun = clock::now();
        const int status = wait_for(start());
        times.push_back(clock::now() - begun);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == exit_stamped);
        restore();
    }
    std::nth_element(times.begin(), times.begin() + 7, times.end());
    const auto span = std::chrono::duration_cast<std::chrono::microseconds>(times[7]);

    const std::string new_image = stamped(original, 0xA8);
    std::mt19937 random(12345);
    std::uniform_int_distribution<long> delay(0, span.count());
    int torn = 0;
    int changed_elsewhere = 0;
    int interrupted = 0;
    int rounds = 0;
    const auto give_up = clock::now() + longest;
    for (; rounds < most_rounds && clock::now() < give_up; ++rounds) {
        const pid_t pid = start();
        ASSERT_GT(pid, 0);
        // A spin, not a sleep: timer slack would push the signals late.
        const auto at = clock::now() + std::chrono::microseconds(delay(random));
        while (clock::now() < at) {
        }
        kill(pid, deadly[rounds % std::size(deadly)]);
        const int status = wait_for(pid);
        interrupted += WIFSIGNALED(status) ? 1 : 0;

        const std::string after = contents();
        if (after != original && after != new_image) {
            const bool rest_same =
                after.size() == original.size() &&
                after.compare(0, field, original, 0, field) == 0 &&
                after.compare(field + 4, std::string::npos, original, field + 4) == 0;
            ++(rest_same ? torn : changed_elsewhere);
        }
        restore();
    }
    EXPECT_EQ(torn, 0) << "torn fields in " << rounds << " interrupted stamps";
    EXPECT_EQ(changed_elsewhere, 0);
    // The signals must have ended runs, or nothing was tried.
    EXPECT_GT(interrupted, rounds / 10) << "a run takes about " << span.count() << " us";
}

// Whether the trace shows the text within a few seconds.
bool trace_shows(const std::string& trace, const std::string& text) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < give_up) {
        std::ifstream in(trace);
        const std::string lines{std::istreambuf_iterator<char>(in), {}};
        if (lines.find(text) != std::string::npos) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// The process strace runs, once it has started it.
pid_t tracee_of(pid_t tracer) {
    const std::string children = "/proc/" + std::to_string(tracer) + "/task/" +
                                 std::to_string(tracer) + "/children";
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::ifstream in(children);
        pid_t pid = 0;
        if (in >> pid && pid > 0) {
            return pid;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return -1;
}

// strace holds a call back for a while, and a deadly signal arrives
// meanwhile. During the write it must wait until the field is whole, and
// end the tool only then, before the flush; during the flush, which a dead
// NFS server or a slow FUSE one can keep from returning, it is no longer
// held: it ends the tool as soon as the call returns, with the new code in
// the field.
struct held_call_case {
    const char* call;
    int signal;
    std::vector<std::string> events;
};

void PrintTo(const held_call_case& c, std::ostream* os) { *os << c.call << c.signal; }

class signal_during_the_write : public tool_test,
                                public ::testing::WithParamInterface<held_call_case> {
protected:
    void SetUp() override {
        if (cross_built()) {
            GTEST_SKIP() << "a cross build: strace would delay qemu's calls, not the tool's";
        }
        if (wasi_built()) {
            GTEST_SKIP() << wasi_cannot << "node cannot block a signal: its launcher takes them "
                                           "from the write to the module's end "
                                           "(signal_under_node)";
        }
        if (!can_trace()) {
            GTEST_SKIP() << "strace is missing or may not trace here";
        }
    }

};

TEST_P(signal_during_the_write, EndsTheToolOnlyOnceTheFieldIsWhole) {
    const held_call_case& c = GetParam();
    const std::string image = pattern(64);
    write_bytes(dir / "image.bin", image);
    const std::string trace = (dir / "trace").string();
    const quiet_spawner spawner;
    const pid_t tracer = spawner.spawn({"strace", "-qq", "-o", trace, "-E",
                                        "ASAN_OPTIONS=detect_leaks=0", "-e",
                                        std::string("inject=") + c.call + ":delay_enter=500000",
                                        tool_path().string(), (dir / "image.bin").string(),
                                        "KR8"});
    ASSERT_GT(tracer, 0);

    // strace shows the call as it holds it back. By then the tool is its
    // only child: the ones it starts to probe the kernel are gone.
    ASSERT_TRUE(trace_shows(trace, std::string(c.call) + "(")) << read_bytes(trace);
    const pid_t tool_pid = tracee_of(tracer);
    ASSERT_GT(tool_pid, 0);
    ASSERT_EQ(kill(tool_pid, c.signal), 0) << strerror(errno);
    int status = 0;
    ASSERT_EQ(waitpid(tracer, &status, 0), tracer);

    EXPECT_EQ(read_bytes(dir / "image.bin"), stamped(image, 0xA8));
    std::ifstream in(trace);
    std::vector<std::string> events;
    std::string lines;
    for (std::string line; std::getline(in, line);) {
        lines += line + "\n";
        for (const char* event : {"pwrite64(", "fdatasync(", "rt_sigprocmask(SIG_SETMASK", "--- SIG",
                                  "+++ killed by"}) {
            if (line.rfind(event, 0) == 0) {
                events.emplace_back(event);
            }
        }
    }
    EXPECT_EQ(events, c.events) << lines;
}

const std::vector<std::string> during_the_write = {"pwrite64(", "rt_sigprocmask(SIG_SETMASK",
                                                   "--- SIG", "+++ killed by"};
const std::vector<std::string> during_the_flush = {
    "pwrite64(", "rt_sigprocmask(SIG_SETMASK", "fdatasync(", "--- SIG", "+++ killed by"};

INSTANTIATE_TEST_SUITE_P(
    DeadlySignals, signal_during_the_write,
    ::testing::Values(held_call_case{"pwrite64", SIGTERM, during_the_write},
                      held_call_case{"pwrite64", SIGINT, during_the_write},
                      held_call_case{"pwrite64", SIGHUP, during_the_write},
                      held_call_case{"pwrite64", 32, during_the_write},
                      held_call_case{"pwrite64", 33, during_the_write},
                      held_call_case{"fdatasync", SIGTERM, during_the_flush},
                      held_call_case{"fdatasync", SIGINT, during_the_flush}),
    [](const ::testing::TestParamInfo<held_call_case>& info) {
        return std::string(info.param.call) + "_signal_" + std::to_string(info.param.signal);
    });

// Under node, whose threads strace follows (-f): a signal that comes while
// the module writes the field ends the run only once the module is done,
// with the field whole; one that comes before the write, while the old
// field is read, ends it at once, with nothing written.
struct node_signal_case {
    const char* call;
    int signal;
    bool stamped;
};

void PrintTo(const node_signal_case& c, std::ostream* os) { *os << c.call << c.signal; }

class signal_under_node : public tool_test,
                          public ::testing::WithParamInterface<node_signal_case> {
protected:
    void SetUp() override {
        if (!wasi_built()) {
            GTEST_SKIP() << "the npm package's launcher alone: the native tools hold signals "
                            "themselves (signal_during_the_write)";
        }
        if (!can_trace()) {
            GTEST_SKIP() << "strace is missing or may not trace here";
        }
    }
};

TEST_P(signal_under_node, EndsTheRunWithTheFieldWholeOrAtOnceBeforeTheWrite) {
    const node_signal_case& c = GetParam();
    const std::string image = pattern(64);
    write_bytes(dir / "image.bin", image);
    const std::string trace = (dir / "trace").string();
    const quiet_spawner spawner;
    const pid_t tracer = spawner.spawn(
        {"strace", "-f", "-qq", "-o", trace, "-e", "trace=pread64,pwrite64,fdatasync", "-e",
         std::string("inject=") + c.call + ":delay_enter=1000000", tool_path().string(),
         (dir / "image.bin").string(), "KR8"});
    ASSERT_GT(tracer, 0);

    ASSERT_TRUE(trace_shows(trace, std::string(c.call) + "(")) << read_bytes(trace);
    const pid_t tool_pid = tracee_of(tracer);
    ASSERT_GT(tool_pid, 0);
    ASSERT_EQ(kill(tool_pid, c.signal), 0) << strerror(errno);
    int status = 0;
    ASSERT_EQ(waitpid(tracer, &status, 0), tracer);

    const std::string lines = read_bytes(trace);
    ASSERT_TRUE(WIFSIGNALED(status)) << lines;
    EXPECT_EQ(WTERMSIG(status), c.signal);
    EXPECT_EQ(read_bytes(dir / "image.bin"), c.stamped ? stamped(image, 0xA8) : image) << lines;
    if (!c.stamped) {
        EXPECT_EQ(lines.find("pwrite64("), std::string::npos) << lines;
    }
}

INSTANTIATE_TEST_SUITE_P(
    DeadlySignals, signal_under_node,
    ::testing::Values(node_signal_case{"pwrite64", SIGTERM, true},
                      node_signal_case{"pwrite64", SIGINT, true},
                      node_signal_case{"pwrite64", SIGHUP, true},
                      node_signal_case{"pread64", SIGTERM, false}),
    [](const ::testing::TestParamInfo<node_signal_case>& info) {
        return std::string(info.param.call) + "_signal_" + std::to_string(info.param.signal);
    });

} // namespace
} // namespace e2e
