// The kernel form's own code (kernel/sys.cpp), over a fake of the kernel's
// entry: the words each call gives the kernel, a 64-bit offset as one word
// or as an even register pair, the vector of a write, and the older look
// where statx is refused. Under the sanitizers (ci-sanitize) a word
// written past the end of a call's arguments or of a vector is caught as
// well.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <deque>
#include <vector>

#include <asm/unistd.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/ioctl.h>
#include <sys/uio.h>

#include "kernel_structures.h"
#include "platform/linux/sys.h"

namespace {

namespace sys = mvmodal::platform::sys;

struct made_call {
    long number;
    std::array<long, 6> words;
    // A write's vector as the kernel would have read it.
    std::vector<std::pair<const void*, std::size_t>> vector;
};

// What the fake kernel answers, in order (0 once they run out), and what
// it fills in for a look that succeeds.
std::deque<long> answers;
std::vector<made_call> calls;
struct statx statx_answer;
older_stat_answer older_answer;
std::uint32_t file_system_answer;

} // namespace

long mvmodal_fake_system_call(long number, long a, long b, long c, long d, long e, long f) {
    made_call made{number, {a, b, c, d, e, f}, {}};
    long answer = 0;
    if (!answers.empty()) {
        answer = answers.front();
        answers.pop_front();
    }
    if (number == __NR_writev) {
        const auto* vector = reinterpret_cast<const iovec*>(b);
        for (long i = 0; i < c; ++i) {
            made.vector.emplace_back(vector[i].iov_base, vector[i].iov_len);
        }
    }
    if (answer == 0) {
        if (number == __NR_statx) {
            std::memcpy(reinterpret_cast<void*>(e), &statx_answer, sizeof statx_answer);
        }
#ifdef __NR_fstat64
        if (number == __NR_fstat64) {
            fill_older_stat(reinterpret_cast<void*>(b), older_answer);
        }
#else
        if (number == __NR_fstat) {
            fill_older_stat(reinterpret_cast<void*>(b), older_answer);
        }
#endif
#ifdef __NR_statfs64
        if (number == __NR_statfs64) {
            fill_file_system(reinterpret_cast<void*>(c), file_system_answer);
        }
#else
        if (number == __NR_statfs) {
            fill_file_system(reinterpret_cast<void*>(b), file_system_answer);
        }
#endif
    }
    calls.push_back(made);
    return answer;
}

namespace {

constexpr bool wide_words = sizeof(long) >= 8;

long word(const void* pointer) { return reinterpret_cast<long>(pointer); }

class kernel_calls : public ::testing::Test {
protected:
    void SetUp() override {
        answers.clear();
        calls.clear();
    }
};

// An offset past 4 GiB, so that both halves show.
constexpr std::int64_t far = 0x123456789A;
constexpr long low = static_cast<long>(far & 0xFFFFFFFF);
constexpr long high = static_cast<long>(far >> 32);
// The offset as one word, where a word holds it (on a 32-bit build that
// branch is never taken).
constexpr long far_word = static_cast<long>(far);

TEST_F(kernel_calls, SixtyFourBitOffsetsTakeOneWordOrAnEvenPair) {
    char bytes[4] = {};
    struct expected_call {
        const char* name;
        long (*make)(void*);
        long number;
        std::array<long, 6> words;
    };
    const long at = word(bytes);
    const expected_call cases[] = {
        {"pread64", [](void* b) { return sys::pread(7, b, 4, far); }, __NR_pread64,
         wide_words ? std::array<long, 6>{7, at, 4, far_word, 0, 0}
                    : std::array<long, 6>{7, at, 4, 0, low, high}},
        {"pwrite64", [](void* b) { return sys::pwrite(7, b, 4, far); }, __NR_pwrite64,
         wide_words ? std::array<long, 6>{7, at, 4, far_word, 0, 0}
                    : std::array<long, 6>{7, at, 4, 0, low, high}},
        {"fallocate", [](void*) { return long{sys::reserve(7, far, 4)}; }, __NR_fallocate,
         wide_words ? std::array<long, 6>{7, 1, far_word, 4, 0, 0}
                    : std::array<long, 6>{7, 1, low, high, 4, 0}},
        {"fdatasync", [](void*) { return long{sys::sync_data(7)}; }, __NR_fdatasync,
         {7, 0, 0, 0, 0, 0}},
    };
    for (const expected_call& c : cases) {
        SCOPED_TRACE(c.name);
        calls.clear();

        EXPECT_EQ(c.make(bytes), 0);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].number, c.number);
        EXPECT_EQ(calls[0].words, c.words);
    }
}

TEST_F(kernel_calls, WriteGivesTheKernelEveryPartAndNoMoreThanItsMost) {
    sys::text_part parts[sys::most_text_parts + 1] = {{"head ", 5}, {"path", 4}, {"\n", 1}};
    for (int i = 3; i <= sys::most_text_parts; ++i) {
        parts[i] = {"more", 4};
    }

    EXPECT_EQ(sys::write_parts(1, parts, 3), 0);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].number, __NR_writev);
    EXPECT_EQ(calls[0].words[0], 1);
    EXPECT_EQ(calls[0].words[2], 3);
    const std::vector<std::pair<const void*, std::size_t>> vector = {
        {parts[0].data, 5}, {parts[1].data, 4}, {parts[2].data, 1}};
    EXPECT_EQ(calls[0].vector, vector);

    calls.clear();
    EXPECT_EQ(sys::write_parts(1, parts, sys::most_text_parts + 1), -EINVAL);
    EXPECT_EQ(sys::write_parts(1, parts, -1), -EINVAL);
    EXPECT_TRUE(calls.empty());
}

TEST_F(kernel_calls, OpensNeverWaitUnlessTheyMay) {
    struct {
        bool read_only;
        bool may_wait;
        int access;
        bool non_blocking;
    } cases[] = {{false, false, O_RDWR, true},
                 {true, false, O_RDONLY, true},
                 {false, true, O_RDWR, false},
                 {true, true, O_RDONLY, false}};
    for (const auto& c : cases) {
        calls.clear();
        EXPECT_EQ(sys::open_existing(9, "self/fd/3", c.read_only, c.may_wait), 0);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].number, __NR_openat);
        EXPECT_EQ(calls[0].words[0], 9);
        EXPECT_STREQ(reinterpret_cast<const char*>(calls[0].words[1]), "self/fd/3");
        const long flags = calls[0].words[2];
        EXPECT_EQ(flags & O_ACCMODE, c.access);
        EXPECT_EQ((flags & O_NONBLOCK) != 0, c.non_blocking);
        EXPECT_NE(flags & O_NOCTTY, 0);
        EXPECT_NE(flags & O_CLOEXEC, 0);
    }
}

TEST_F(kernel_calls, FileSystemLookGivesTheTypeOfAPath) {
    file_system_answer = PROC_SUPER_MAGIC;
    std::uint32_t type = 0;

    EXPECT_EQ(sys::file_system_type("/proc", type), 0);
    EXPECT_EQ(type, PROC_SUPER_MAGIC);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_STREQ(reinterpret_cast<const char*>(calls[0].words[0]), "/proc");
#ifdef __NR_statfs64
    EXPECT_EQ(calls[0].number, __NR_statfs64);
    EXPECT_EQ(calls[0].words[1], static_cast<long>(file_system_size()));
#else
    EXPECT_EQ(calls[0].number, __NR_statfs);
#endif

    calls.clear();
    answers = {-ENOENT};
    type = 0;
    EXPECT_EQ(sys::file_system_type("/proc", type), -ENOENT);
    EXPECT_EQ(type, 0u) << "a failed look tells no type";
}

TEST_F(kernel_calls, TerminalIsAskedForItsWindowSize) {
    answers = {0, -ENOTTY};
    EXPECT_EQ(sys::ask_terminal(1), 0);
    EXPECT_EQ(sys::ask_terminal(1), -ENOTTY);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].number, __NR_ioctl);
    EXPECT_EQ(calls[0].words[0], 1);
    EXPECT_EQ(calls[0].words[1], static_cast<long>(TIOCGWINSZ));
    EXPECT_NE(calls[0].words[2], 0);
}

// A kernel before statx, or a system-call filter older than it, refuses
// it: the older look tells the same, a size past 4 GiB and a device
// number past 8 bits of minor included. Every bit of the device shows:
// each one set, and a mix whose halves are all different.
TEST_F(kernel_calls, RefusedStatxFallsBackToTheOlderLookWhichTellsTheSame) {
    constexpr std::int64_t size = 5'000'000'000;
    constexpr std::uint64_t inode = 0x100000001;
#ifdef __NR_fstat64
    const long older = __NR_fstat64;
#else
    const long older = __NR_fstat;
#endif
    struct {
        std::uint64_t major;
        std::uint64_t minor;
    } devices[] = {{0x103, 0x123C5}, {0xFFF, 0xFFFFF}, {0x801, 0x80}};
    for (const auto& device : devices) {
        SCOPED_TRACE(testing::Message() << std::hex << device.major << ":" << device.minor);
        statx_answer = {};
        statx_answer.stx_mask = STATX_TYPE | STATX_SIZE | STATX_INO;
        statx_answer.stx_mode = S_IFREG | 0644;
        statx_answer.stx_size = size;
        statx_answer.stx_dev_major = static_cast<std::uint32_t>(device.major);
        statx_answer.stx_dev_minor = static_cast<std::uint32_t>(device.minor);
        statx_answer.stx_ino = inode;
        older_answer = {S_IFREG | 0644, size,
                        (device.minor & 0xFF) | (device.major << 8) |
                            ((device.minor & ~std::uint64_t{0xFF}) << 12),
                        inode};
        calls.clear();
        sys::file_info from_statx{};
        ASSERT_EQ(sys::stat_fd(3, from_statx), 0);
        EXPECT_TRUE(from_statx.regular);
        EXPECT_EQ(from_statx.size, size);
        EXPECT_EQ(from_statx.device, device.major << 32 | device.minor);
        EXPECT_EQ(from_statx.inode, inode);

        for (const long refusal : {-ENOSYS, -EPERM}) {
            SCOPED_TRACE(refusal);
            calls.clear();
            answers = {refusal};
            sys::file_info from_older{};

            ASSERT_EQ(sys::stat_fd(3, from_older), 0);
            ASSERT_EQ(calls.size(), 2u);
            EXPECT_EQ(calls[1].number, older);
            EXPECT_EQ(calls[1].words[0], 3);
            EXPECT_EQ(from_older.regular, from_statx.regular);
            EXPECT_EQ(from_older.size, from_statx.size);
            EXPECT_EQ(from_older.device, from_statx.device);
            EXPECT_EQ(from_older.inode, from_statx.inode);
        }
    }

    // Any other error is the look's own, and so is the older look's.
    for (const std::deque<long>& failing : {std::deque<long>{-EIO}, {-ENOSYS, -EBADF}}) {
        calls.clear();
        answers = failing;
        sys::file_info info{};
        EXPECT_EQ(sys::stat_fd(3, info), failing.back());
        EXPECT_EQ(calls.size(), failing.size());
    }
}

} // namespace
