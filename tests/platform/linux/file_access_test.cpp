// The Unix file access and console over a fake of their system calls: the
// paths that the kernel takes only rarely (short writes, EINTR, EAGAIN, no
// /proc), each made to happen here.

#include <gtest/gtest.h>
#include <linux/errno.h>
#include <linux/magic.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "platform/console.h"
#include "platform/system_file.h"
#include "platform/linux/sys.h"
#include "platform/transfer.h"

namespace {

// What the fake system calls answer, in order, and what they were asked.
struct fake_kernel {
    std::deque<long> pwrite_results;
    std::deque<long> pread_results;
    std::deque<long> writev_results;
    std::deque<int> wait_results;
    std::deque<int> reserve_results;
    std::deque<int> sync_results;
    std::deque<int> open_results;
    std::deque<int> proc_type_results;
    std::deque<int> stat_results;
    int looked_fd = 3;
    std::uint32_t proc_type = PROC_SUPER_MAGIC;
    int proc_type_asked = 0;
    // What asking whether standard output is a terminal answers.
    int terminal = -ENOTTY;
    int terminal_asked = 0;
    mvmodal::platform::sys::file_info looked{true, 64, 1, 2};
    mvmodal::platform::sys::file_info opened{true, 64, 1, 2};

    // Each as the folder it was opened from names it.
    std::vector<std::string> opened_paths;
    // Of those, the ones opened for reading alone, and the ones that may
    // wait on the file.
    std::vector<std::string> read_only_paths;
    std::vector<std::string> waiting_paths;
    std::vector<int> closed;
    int file_size_signal_ignored = 0;
    int file_size_signal_result = 0;
    std::vector<std::int64_t> write_offsets;
    // Each write's offset and size.
    std::vector<std::pair<std::int64_t, std::size_t>> writes;
    std::vector<std::pair<std::int64_t, std::size_t>> reads;
    std::string written;
    std::string console;
    int reserves = 0;
    int syncs = 0;
    int waits = 0;
    int stats = 0;
};

fake_kernel kernel;

long next(std::deque<long>& results, long otherwise) {
    if (results.empty()) {
        return otherwise;
    }
    const long result = results.front();
    results.pop_front();
    return result;
}

int next(std::deque<int>& results, int otherwise) {
    if (results.empty()) {
        return otherwise;
    }
    const int result = results.front();
    results.pop_front();
    return result;
}

} // namespace

namespace mvmodal::platform::sys {

int open_path(const char*) noexcept { return kernel.looked_fd; }

int open_existing(int folder, const char* path, bool read_only, bool may_wait) noexcept {
    const std::string named = path;
    EXPECT_EQ(folder, current_folder);
    kernel.opened_paths.push_back(named);
    if (read_only) {
        kernel.read_only_paths.push_back(named);
    }
    if (may_wait) {
        kernel.waiting_paths.push_back(named);
    }
    return next(kernel.open_results, 20);
}

int file_system_type(const char* path, std::uint32_t& type) noexcept {
    EXPECT_STREQ(path, "/proc");
    ++kernel.proc_type_asked;
    type = kernel.proc_type;
    return next(kernel.proc_type_results, 0);
}

int stat_fd(int fd, file_info& info) noexcept {
    ++kernel.stats;
    info = fd == kernel.looked_fd ? kernel.looked : kernel.opened;
    return next(kernel.stat_results, 0);
}

int file_size_limit(std::uint64_t& limit) noexcept {
    limit = UINT64_MAX;
    return 0;
}

int reserve(int, std::int64_t, std::int64_t) noexcept {
    ++kernel.reserves;
    return next(kernel.reserve_results, 0);
}

// Gives as many bytes as the next result says, each the low byte of its
// offset.
long pread(int, void* bytes, std::size_t size, std::int64_t offset) noexcept {
    kernel.reads.emplace_back(offset, size);
    const long result = next(kernel.pread_results, static_cast<long>(size));
    for (long i = 0; i < result; ++i) {
        static_cast<unsigned char*>(bytes)[i] = static_cast<unsigned char>(offset + i);
    }
    return result;
}

// Takes as many of the bytes as the next result says.
long pwrite(int, const void* bytes, std::size_t size, std::int64_t offset) noexcept {
    kernel.write_offsets.push_back(offset);
    kernel.writes.emplace_back(offset, size);
    const long result = next(kernel.pwrite_results, static_cast<long>(size));
    if (result > 0) {
        kernel.written.append(static_cast<const char*>(bytes), static_cast<std::size_t>(result));
    }
    return result;
}

int sync_data(int) noexcept {
    ++kernel.syncs;
    return next(kernel.sync_results, 0);
}

int close(int fd) noexcept {
    kernel.closed.push_back(fd);
    return 0;
}
int ignore_file_size_signal() noexcept {
    ++kernel.file_size_signal_ignored;
    return kernel.file_size_signal_result;
}
int hold_signals(void*) noexcept { return 0; }
int release_signals(const void*) noexcept { return 0; }

long write_parts(int, const text_part* parts, int count) noexcept {
    // As the real one: more parts than it takes are refused.
    if (count < 0 || count > most_text_parts) {
        return -EINVAL;
    }
    std::size_t total = 0;
    for (int i = 0; i < count; ++i) {
        total += parts[i].size;
    }
    const long result = next(kernel.writev_results, static_cast<long>(total));
    if (result <= 0) {
        return result;
    }
    auto left = static_cast<std::size_t>(result);
    for (int i = 0; i < count && left > 0; ++i) {
        const std::size_t taken = std::min(left, parts[i].size);
        kernel.console.append(static_cast<const char*>(parts[i].data), taken);
        left -= taken;
    }
    return result;
}

int ask_terminal(int fd) noexcept {
    EXPECT_EQ(fd, 1);
    ++kernel.terminal_asked;
    return kernel.terminal;
}

int wait_writable(int) noexcept {
    ++kernel.waits;
    return next(kernel.wait_results, 1);
}

} // namespace mvmodal::platform::sys

namespace {

using mvmodal::platform::file_kind;
using mvmodal::platform::flush_result;
using mvmodal::platform::open_mode;
using mvmodal::platform::reserve_result;
using mvmodal::platform::system_file;

// Each test a run of its own, which has not yet asked what /proc is.
void new_run() {
    kernel = fake_kernel{};
    mvmodal::platform::run_proc = mvmodal::platform::proc_kind::unasked;
}

class unix_platform : public ::testing::Test {
protected:
    void SetUp() override { new_run(); }

    // A file looked at and opened, as the stamp leaves it before writing.
    void open_file() {
        ASSERT_TRUE(file.look("image.bin"));
        ASSERT_TRUE(file.open("image.bin", open_mode::read_write));
    }

    void TearDown() override { static_cast<void>(file.close()); }

    system_file file;
};

const std::byte field[] = {std::byte{0xA8}, std::byte{0x01}, std::byte{0x02},
                           std::byte{0x03}};

struct short_write_case {
    const char* name;
    std::vector<long> results;
    std::size_t landed;
    std::vector<std::int64_t> offsets;
};

void PrintTo(const short_write_case& c, std::ostream* os) { *os << c.name; }

class write_at : public unix_platform,
                 public ::testing::WithParamInterface<short_write_case> {};

TEST_P(write_at, GoesOnFromWhereTheLastWriteStopped) {
    const short_write_case& c = GetParam();
    open_file();
    kernel.pwrite_results.assign(c.results.begin(), c.results.end());

    EXPECT_EQ(file.write_at(56, field), c.landed);
    EXPECT_EQ(kernel.write_offsets, c.offsets);
    EXPECT_EQ(kernel.written, std::string("\xA8\x01\x02\x03", c.landed));
    // Each write asks for exactly the rest of the field: nothing lands
    // past its end.
    for (const auto& [offset, size] : kernel.writes) {
        EXPECT_EQ(offset + static_cast<std::int64_t>(size), 60) << "at " << offset;
    }
}

INSTANTIATE_TEST_SUITE_P(
    ShortAndInterrupted, write_at,
    ::testing::Values(
        short_write_case{"Whole", {}, 4, {56}},
        short_write_case{"TwoThenTwo", {2, 2}, 4, {56, 58}},
        short_write_case{"OneThenInterruptedThenThree", {1, -EINTR, 3}, 4, {56, 57, 57}},
        short_write_case{"OneAtATime", {1, 1, 1, 1}, 4, {56, 57, 58, 59}},
        short_write_case{"ThreeThenFull", {3, -ENOSPC}, 3, {56, 59}},
        short_write_case{"NothingTaken", {0}, 0, {56}},
        short_write_case{"Fails", {-EIO}, 0, {56}}),
    [](const auto& info) { return std::string(info.param.name); });

// A file system that answers every write with EINTR (a FUSE server can):
// the write is given up at the bound of every form, with what landed
// before it.
TEST_F(unix_platform, WriteInterruptedWithoutEndIsGivenUp) {
    using mvmodal::platform::transfer::most_tries;
    open_file();
    kernel.pwrite_results.assign(1, 1);
    kernel.pwrite_results.insert(kernel.pwrite_results.end(), most_tries, -EINTR);

    EXPECT_EQ(file.write_at(56, field), 1u);
    EXPECT_EQ(kernel.written, "\xA8");
    EXPECT_EQ(kernel.writes.size(), 1u + most_tries);
    EXPECT_TRUE(kernel.pwrite_results.empty());
}

struct console_case {
    const char* name;
    std::vector<long> results;
    int waits;
};

void PrintTo(const console_case& c, std::ostream* os) { *os << c.name; }

class console : public unix_platform, public ::testing::WithParamInterface<console_case> {};

// Every byte of the path differs from its neighbours, so a resume at the
// wrong offset shows.
TEST_P(console, ResumesAShortWriteWhereItStopped) {
    const console_case& c = GetParam();
    kernel.writev_results.assign(c.results.begin(), c.results.end());
    const char path[] = "0123456789abcdefghijklmnopqrstuvwxyz";

    EXPECT_TRUE(mvmodal::platform::print("Error open image file ", path, "\n"));

    EXPECT_EQ(kernel.console, std::string("Error open image file ") + path + "\n");
    EXPECT_EQ(kernel.waits, c.waits);
}

// A line kept to one line, the path split around its escapes, gathered
// into one write, and the write resumed where it stopped.
TEST_P(console, ResumesAnEscapedLineWhereItStopped) {
    const console_case& c = GetParam();
    kernel.writev_results.assign(c.results.begin(), c.results.end());
    std::string path;
    std::string escaped;
    for (int i = 0; i < 12; ++i) {
        path += "a\\b\nc\r";
        escaped += "a\\\\b\\nc\\r";
    }

    EXPECT_TRUE(mvmodal::platform::print_line("Error open image file ", path.c_str(), "\n"));
    EXPECT_EQ(kernel.console, "") << "a line is gathered until the flush";
    EXPECT_TRUE(mvmodal::platform::flush_lines());

    EXPECT_EQ(kernel.console, "\\Error open image file " + escaped + "\n");
    EXPECT_EQ(kernel.waits, c.waits);
}

INSTANTIATE_TEST_SUITE_P(
    ShortWrites, console,
    ::testing::Values(console_case{"Whole", {}, 0},
                      console_case{"InsideTheHead", {5}, 0},
                      console_case{"AtTheEndOfTheHead", {22}, 0},
                      console_case{"InsideThePath", {30, 3}, 0},
                      console_case{"ByteByByte", std::vector<long>(58, 1), 0},
                      console_case{"FullThenInterrupted", {25, -EAGAIN, -EINTR, 7}, 1},
                      console_case{"FullTwice", {-EAGAIN, 40, -EAGAIN}, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(unix_platform, ConsoleGivesUpWhenOutputIsGone) {
    kernel.writev_results = {10, -EPIPE};

    EXPECT_FALSE(mvmodal::platform::print("Error open image file ", "image.bin", "\n"));

    EXPECT_EQ(kernel.console, "Error open");
}

// Lines, escaped or not, go out together in one write; a write that
// failed is the flush's failure, and the lines after it are written.
TEST_F(unix_platform, LinesAreGatheredIntoOneWriteAndAFailedOneIsTold) {
    EXPECT_TRUE(mvmodal::platform::print_line("", "a.img", ": KR8\n"));
    EXPECT_TRUE(mvmodal::platform::print_line("Error open image file ", "b\\c.img", "\n"));
    EXPECT_TRUE(mvmodal::platform::print_line("", "d.img", ": MR4\n"));
    EXPECT_EQ(kernel.console, "");
    EXPECT_TRUE(mvmodal::platform::flush_lines());
    EXPECT_EQ(kernel.console, "a.img: KR8\n\\Error open image file b\\\\c.img\nd.img: MR4\n");

    kernel.console.clear();
    kernel.writev_results = {-EPIPE};
    EXPECT_TRUE(mvmodal::platform::print_line("", "e.img", ": KR8\n"));
    EXPECT_FALSE(mvmodal::platform::flush_lines());
    EXPECT_TRUE(mvmodal::platform::print_line("", "f.img", ": KR8\n"));
    EXPECT_TRUE(mvmodal::platform::flush_lines());
    EXPECT_EQ(kernel.console, "f.img: KR8\n");
}

TEST_F(unix_platform, InterruptedReserveIsRetried) {
    struct {
        std::deque<int> results;
        reserve_result expected;
        int calls;
    } cases[] = {{{-EINTR, -EINTR, 0}, reserve_result::reserved, 3},
                 {{-EINTR, -EOPNOTSUPP}, reserve_result::unsupported, 2},
                 {{-ENOSYS}, reserve_result::unsupported, 1},
                 {{-EINTR, -ENOSPC}, reserve_result::failed, 2}};
    open_file();
    for (auto& c : cases) {
        kernel.reserves = 0;
        kernel.reserve_results = c.results;

        EXPECT_EQ(file.reserve(56, 4), c.expected);
        EXPECT_EQ(kernel.reserves, c.calls);
    }
}

TEST_F(unix_platform, InterruptedFlushIsRetried) {
    struct {
        std::deque<int> results;
        flush_result expected;
        int calls;
    } cases[] = {{{-EINTR, 0}, flush_result::flushed, 2},
                 {{-EINTR, -EINTR, -EINVAL}, flush_result::unsupported, 3},
                 {{-ENOSYS}, flush_result::unsupported, 1},
                 {{-EINTR, -EIO}, flush_result::failed, 2}};
    open_file();
    for (auto& c : cases) {
        kernel.syncs = 0;
        kernel.sync_results = c.results;

        EXPECT_EQ(file.flush(), c.expected);
        EXPECT_EQ(kernel.syncs, c.calls);
    }
}

TEST_F(unix_platform, OpenReopensTheDescriptorItLookedAt) {
    for (int fd : {3, 10, 2147483647}) {
        SCOPED_TRACE(fd);
        new_run();
        kernel.looked_fd = fd;
        system_file looked_at;

        ASSERT_TRUE(looked_at.look("image.bin"));
        ASSERT_TRUE(looked_at.open("image.bin", open_mode::read_write));
        EXPECT_EQ(kernel.opened_paths,
                  std::vector<std::string>{"/proc/self/fd/" + std::to_string(fd)});
        EXPECT_TRUE(kernel.read_only_paths.empty());
        EXPECT_EQ(kernel.file_size_signal_ignored, 1);
        EXPECT_TRUE(looked_at.close());
    }
}

// Reading alone copies nothing up on overlayfs, so no file-size limit can
// cut the open short: SIGXFSZ is left as it is.
TEST_F(unix_platform, ReadOnlyOpenReopensTheLookedAtFileForReading) {
    ASSERT_TRUE(file.look("image.bin"));
    ASSERT_TRUE(file.open("image.bin", open_mode::read_only));

    EXPECT_EQ(kernel.read_only_paths, std::vector<std::string>{"/proc/self/fd/3"});
    EXPECT_EQ(kernel.opened_paths, kernel.read_only_paths);
    EXPECT_EQ(kernel.file_size_signal_ignored, 0);
}

// Should SIGXFSZ not be ignored, opening for writing could end the tool
// on overlayfs: it opens nothing. Reading needs no such thing.
TEST_F(unix_platform, OpenForWritingWithSIGXFSZNotIgnoredOpensNothing) {
    kernel.file_size_signal_result = -EINVAL;
    ASSERT_TRUE(file.look("image.bin"));

    EXPECT_FALSE(file.open("image.bin", open_mode::read_write));
    EXPECT_EQ(kernel.file_size_signal_ignored, 1);
    EXPECT_TRUE(kernel.opened_paths.empty());

    EXPECT_TRUE(file.open("image.bin", open_mode::read_only));
    EXPECT_EQ(kernel.opened_paths, std::vector<std::string>{"/proc/self/fd/3"});
}

TEST_F(unix_platform, WithoutProcTheReadOnlyOpenTakesThePath) {
    kernel.open_results = {-ENOENT, 20};
    ASSERT_TRUE(file.look("image.bin"));
    ASSERT_TRUE(file.open("image.bin", open_mode::read_only));

    EXPECT_EQ(kernel.read_only_paths,
              (std::vector<std::string>{"/proc/self/fd/3", "image.bin"}));
    EXPECT_EQ(kernel.opened_paths, kernel.read_only_paths);
}

TEST_F(unix_platform, WithoutProcTheSameFileIsOpenedByItsPath) {
    kernel.open_results = {-ENOENT, 20};
    open_file();

    EXPECT_EQ(kernel.opened_paths, (std::vector<std::string>{"/proc/self/fd/3", "image.bin"}));
    const auto shape = file.shape();
    ASSERT_TRUE(shape);
    EXPECT_EQ(shape->kind, file_kind::regular);
}

TEST_F(unix_platform, AnotherFileUnderThePathIsNotTheImage) {
    kernel.open_results = {-ENOENT, 20};
    kernel.opened.inode = 99;
    open_file();

    const auto shape = file.shape();
    ASSERT_TRUE(shape);
    EXPECT_EQ(shape->kind, file_kind::other);
}

// A read goes on from where the last one stopped, asking for the rest,
// and ends at the end of a file that shrank since the look rather than
// asking again and again.
TEST_F(unix_platform, ReadGoesOnFromWhereItStoppedAndEndsAtTheEndOfTheFile) {
    struct {
        std::deque<long> results;
        bool read;
        std::vector<std::pair<std::int64_t, std::size_t>> asked;
    } cases[] = {
        {{}, true, {{56, 4}}},
        {{1, -EINTR, 3}, true, {{56, 4}, {57, 3}, {57, 3}}},
        {{2, 1, 1}, true, {{56, 4}, {58, 2}, {59, 1}}},
        {{2, 0}, false, {{56, 4}, {58, 2}}},
        {{0}, false, {{56, 4}}},
        {{-EIO}, false, {{56, 4}}},
    };
    open_file();
    for (auto& c : cases) {
        kernel.reads.clear();
        kernel.pread_results = c.results;
        std::byte bytes[4] = {};

        EXPECT_EQ(file.read_at(56, bytes), c.read);
        EXPECT_EQ(kernel.reads, c.asked);
        if (c.read) {
            EXPECT_EQ(bytes[0], std::byte{56});
            EXPECT_EQ(bytes[3], std::byte{59});
        }
    }
}

TEST_F(unix_platform, InterruptedLooksAreMadeAgain) {
    kernel.stat_results = {-EINTR, 0, -EINTR, -EINTR, 0};
    open_file();

    EXPECT_TRUE(file.shape());
    EXPECT_EQ(kernel.stats, 5);
}

TEST_F(unix_platform, FailedLookIsNoImage) {
    kernel.stat_results = {-EIO};

    EXPECT_FALSE(file.look("image.bin"));
}

TEST_F(unix_platform, InterruptedReopenIsMadeAgain) {
    kernel.open_results = {-EINTR, -EINTR, 20};
    open_file();

    EXPECT_EQ(kernel.opened_paths, std::vector<std::string>(3, "/proc/self/fd/3"));
}

TEST_F(unix_platform, InterruptedOpenOfThePathIsMadeAgain) {
    kernel.proc_type_results = {-ENOENT};
    kernel.open_results = {-EINTR, -EINTR, 20};
    open_file();

    EXPECT_EQ(kernel.opened_paths, std::vector<std::string>(3, "image.bin"));
    EXPECT_TRUE(kernel.waiting_paths.empty());
}

// With standard input closed, the look's descriptor is 0: a descriptor
// like any other, reopened and closed.
TEST_F(unix_platform, LookAtDescriptorZeroIsReopenedAndClosed) {
    kernel.looked_fd = 0;
    open_file();

    EXPECT_EQ(kernel.opened_paths, std::vector<std::string>{"/proc/self/fd/0"});
    EXPECT_TRUE(file.close());
    EXPECT_EQ(kernel.closed, (std::vector<int>{20, 0}));
}

// A regular file reopened through /proc waits, as any opener does, for
// another process to give up its lease; what may by now be a FIFO, the
// path reopened, never waits.
TEST_F(unix_platform, OnlyTheRegularFileReopenedThroughProcMayWait) {
    for (const open_mode mode : {open_mode::read_write, open_mode::read_only}) {
        new_run();
        system_file looked_at;
        ASSERT_TRUE(looked_at.look("image.bin"));
        ASSERT_TRUE(looked_at.open("image.bin", mode));
        EXPECT_EQ(kernel.waiting_paths, std::vector<std::string>{"/proc/self/fd/3"});
        EXPECT_TRUE(looked_at.close());
    }

    new_run();
    kernel.looked.regular = false;
    system_file fifo;
    ASSERT_TRUE(fifo.look("image.fifo"));
    ASSERT_TRUE(fifo.open("image.fifo", open_mode::read_only));
    EXPECT_EQ(kernel.opened_paths, std::vector<std::string>{"/proc/self/fd/3"});
    EXPECT_TRUE(kernel.waiting_paths.empty());
    EXPECT_TRUE(fifo.close());
}

// A /proc that cannot reopen the file: none, one that is not procfs (a
// folder of the user's in a chroot, whose self/fd/N are ordinary symbolic
// links to anything), one mounted nosymfollow. The path is opened once
// more, never waited on, and a FIFO swapped in under it meanwhile is not
// the image.
struct unusable_proc_case {
    const char* name;
    std::deque<int> proc_type_results;
    std::uint32_t proc_type;
    std::deque<int> open_results;
    std::vector<std::string> opened;
};

void PrintTo(const unusable_proc_case& c, std::ostream* os) { *os << c.name; }

class unusable_proc : public unix_platform,
                      public ::testing::WithParamInterface<unusable_proc_case> {};

TEST_P(unusable_proc, ThePathIsOpenedWithoutWaitingAndCheckedAgainstTheLook) {
    const unusable_proc_case& c = GetParam();
    for (const open_mode mode : {open_mode::read_write, open_mode::read_only}) {
        new_run();
        kernel.proc_type_results = c.proc_type_results;
        kernel.proc_type = c.proc_type;
        kernel.open_results = c.open_results;
        // A FIFO has taken the image's name since the look.
        kernel.opened = {false, 0, 1, 99};
        system_file looked_at;
        ASSERT_TRUE(looked_at.look("image.bin"));
        ASSERT_TRUE(looked_at.open("image.bin", mode));

        EXPECT_EQ(kernel.opened_paths, c.opened);
        EXPECT_EQ(
            std::count(kernel.waiting_paths.begin(), kernel.waiting_paths.end(), "image.bin"), 0);
        const auto shape = looked_at.shape();
        ASSERT_TRUE(shape);
        EXPECT_EQ(shape->kind, file_kind::other);
        EXPECT_TRUE(looked_at.close());
        // Nothing of /proc is held: only the image's two descriptors close.
        EXPECT_EQ(kernel.closed, (std::vector<int>{20, 3}));
    }
}

INSTANTIATE_TEST_SUITE_P(
    OpensThePath, unusable_proc,
    ::testing::Values(
        unusable_proc_case{"NoProc", {-ENOENT}, PROC_SUPER_MAGIC, {}, {"image.bin"}},
        unusable_proc_case{"ProcIsAFileInAFolderThatIsNot", {-ENOTDIR}, PROC_SUPER_MAGIC, {},
                           {"image.bin"}},
        unusable_proc_case{"ProcMayNotBeLookedAt", {-EACCES}, PROC_SUPER_MAGIC, {},
                           {"image.bin"}},
        unusable_proc_case{"InterruptedThenNoProc", {-EINTR, -ENOENT}, PROC_SUPER_MAGIC, {},
                           {"image.bin"}},
        unusable_proc_case{"ProcIsAPlainFolder", {}, TMPFS_MAGIC, {}, {"image.bin"}},
        unusable_proc_case{"NoSuchDescriptorInProc", {}, PROC_SUPER_MAGIC, {-ENOENT, 20},
                           {"/proc/self/fd/3", "image.bin"}},
        unusable_proc_case{"ProcMountedNosymfollow", {}, PROC_SUPER_MAGIC, {-ELOOP, 20},
                           {"/proc/self/fd/3", "image.bin"}}),
    [](const auto& info) { return std::string(info.param.name); });

// /proc's type is asked once a run, whatever it was: the images after the
// first go straight to the reopen, or straight to the path.
TEST_F(unix_platform, ProcIsAskedOnceARun) {
    for (const std::uint32_t type : {std::uint32_t{PROC_SUPER_MAGIC}, std::uint32_t{TMPFS_MAGIC}}) {
        new_run();
        kernel.proc_type = type;
        for (int image = 0; image < 3; ++image) {
            system_file looked_at;
            ASSERT_TRUE(looked_at.look("image.bin"));
            ASSERT_TRUE(looked_at.open("image.bin", open_mode::read_only));
            EXPECT_TRUE(looked_at.close());
        }
        EXPECT_EQ(kernel.proc_type_asked, 1);
        const std::string path = type == PROC_SUPER_MAGIC ? "/proc/self/fd/3" : "image.bin";
        EXPECT_EQ(kernel.opened_paths, std::vector<std::string>(3, path));
    }
}

// Reopened through /proc for reading, the open file is the one looked at:
// its shape is the look's, asked of nobody. A stamp, and a read through
// the path, ask the open file.
TEST_F(unix_platform, ReadingTheFileReopenedThroughProcAsksNoSecondLook) {
    kernel.looked = {true, 100, 1, 2};
    kernel.opened = {true, 200, 1, 2};
    struct {
        open_mode mode;
        std::deque<int> open_results;
        std::uint64_t size;
        int looks;
    } cases[] = {{open_mode::read_only, {}, 100, 1},
                 {open_mode::read_write, {}, 200, 2},
                 {open_mode::read_only, {-ENOENT, 20}, 200, 2}};
    for (auto& c : cases) {
        kernel.stats = 0;
        kernel.open_results = c.open_results;
        system_file looked_at;
        ASSERT_TRUE(looked_at.look("image.bin"));
        ASSERT_TRUE(looked_at.open("image.bin", c.mode));

        const auto shape = looked_at.shape();
        ASSERT_TRUE(shape);
        EXPECT_EQ(shape->kind, file_kind::regular);
        EXPECT_EQ(shape->size, c.size);
        EXPECT_EQ(kernel.stats, c.looks);
        EXPECT_TRUE(looked_at.close());
    }
    // The next image starts afresh.
    kernel.stats = 0;
    kernel.open_results = {-ENOENT, 20};
    system_file next_image;
    ASSERT_TRUE(next_image.look("image.bin"));
    ASSERT_TRUE(next_image.open("image.bin", open_mode::read_only));
    ASSERT_TRUE(next_image.shape());
    EXPECT_EQ(kernel.stats, 2);
}

// Every descriptor taken: the reopen finds none free (ulimit -n), and that
// is the open's failure, not a reason to open the path instead.
TEST_F(unix_platform, NoFreeDescriptorForTheReopenIsTheOpensFailure) {
    kernel.open_results = {-EMFILE};
    ASSERT_TRUE(file.look("image.bin"));

    EXPECT_FALSE(file.open("image.bin", open_mode::read_only));
    EXPECT_EQ(kernel.opened_paths, std::vector<std::string>{"/proc/self/fd/3"});
}

// Any other error of the reopen is the open's: the path is not tried.
TEST_F(unix_platform, ReopenThatFailsIsTheOpensFailure) {
    kernel.open_results = {-EACCES};
    ASSERT_TRUE(file.look("image.bin"));

    EXPECT_FALSE(file.open("image.bin", open_mode::read_write));
    EXPECT_EQ(kernel.opened_paths, std::vector<std::string>{"/proc/self/fd/3"});
}

// A poll that fails for good ends the print; an interrupted one is made
// again.
TEST_F(unix_platform, ConsoleWaitsAgainWhenInterruptedAndGivesUpWhenPollFails) {
    kernel.writev_results = {-EAGAIN, 6, -EAGAIN, -EAGAIN};
    kernel.wait_results = {-EINTR, 1, -EBADF};

    mvmodal::platform::print("Error open image file ", "image.bin", "\n");

    EXPECT_EQ(kernel.console, "Error ");
    EXPECT_EQ(kernel.waits, 3);
}

} // namespace
