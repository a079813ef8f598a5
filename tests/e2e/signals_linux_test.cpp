// Signals that end the tool, sent at random moments over its whole run. The
// kernel copies a write page by page and gives up between two pages when a
// fatal signal is pending, so a code field that straddles a page boundary
// is where a write could be cut in half.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/mount.h>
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
constexpr int deadly[] = {SIGTERM, SIGINT, SIGHUP};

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
        // Whatever the tool inherits goes nowhere.
        ASSERT_EQ(posix_spawn_file_actions_init(&actions), 0);
        ASSERT_EQ(posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0), 0);
        ASSERT_EQ(posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0), 0);
    }

    void TearDown() override {
        posix_spawn_file_actions_destroy(&actions);
        if (fd >= 0) {
            close(fd);
        }
        if (mounted) {
            umount2((dir / "mnt").c_str(), MNT_DETACH);
        }
    }

    // Starts a stamp; gives its process.
    pid_t start() {
        const std::string tool = tool_path().string();
        const std::string path = image.string();
        char* argv[] = {const_cast<char*>(tool.c_str()), const_cast<char*>(path.c_str()),
                        const_cast<char*>("KR8"), nullptr};
        pid_t pid = -1;
        if (posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ) != 0) {
            ADD_FAILURE() << "cannot start " << tool;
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
    posix_spawn_file_actions_t actions{};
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
        kill(pid, deadly[rounds % 3]);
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

} // namespace
} // namespace e2e
