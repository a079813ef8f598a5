// The WASI file access and console over a fake of the runtime's calls:
// what they ask of the runtime (which preopen, which rights, no creating
// or truncating), and the answers a runtime gives only rarely (EINTR,
// EAGAIN, short writes, another file behind the name), each made to happen
// here.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/console.h"
#include "platform/system_file.h"
#include "platform/transfer.h"
#include "platform/wasi/strings.h"
#include "platform/wasi/wasi.h"

namespace {

using namespace mvmodal::platform::wasi;

struct fake_file {
    std::uint8_t filetype = filetype_regular_file;
    std::uint64_t inode = 7;
    std::string bytes;
};

struct path_open_call {
    fd folder;
    std::string path;
    std::uint16_t open_flags;
    std::uint64_t rights;
    std::uint64_t inherited;
    std::uint16_t fd_flags;
};

// What the fake runtime holds and answers, and what it was asked.
struct fake_runtime {
    // The preopens, from descriptor 3 on, by name, and the environment.
    std::vector<std::string> preopens;
    // The tool reads it once, whichever test comes first: the same in all.
    // The launcher's word on two paths among it.
    std::vector<std::string> environment{"HOME=/nowhere", "PWD=/w",
                                         "MVMODAL_WASI_PATH=told.img",
                                         "MVMODAL_WASI_REAL=/w/sub/real.img",
                                         "MVMODAL_WASI_PATH=refused.img", "MVMODAL_WASI_REAL="};
    // Files by preopen and path relative to it.
    std::map<std::pair<fd, std::string>, fake_file> files;
    // The file an open finds, when it is not the one looked at.
    std::optional<fake_file> swapped;
    std::deque<error> open_results;
    std::deque<error> pwrite_results;
    std::deque<std::size_t> pwrite_sizes;
    std::deque<error> datasync_results;
    std::deque<error> write_results;
    std::deque<std::size_t> write_sizes;
    std::deque<error> poll_results;
    std::deque<std::size_t> pread_sizes;
    // Memory the tool may grow by, in all.
    std::size_t room_left = SIZE_MAX;

    std::vector<std::pair<fd, std::string>> looks;
    std::vector<path_open_call> opens;
    fake_file* open_file = nullptr;
    fake_file opened_copy;
    std::string console;
    int waits = 0;
    int closes = 0;
    int writes = 0;
    int pwrites = 0;
    int preads = 0;
};

// A loop that makes no headway would spin for ever: past this many calls
// the fake fails them, and the test sees the count. More than the transfer
// loop's own bound of tries in a row, which a test runs to its end.
constexpr int spin_guard = mvmodal::platform::transfer::most_tries + 100;

fake_runtime runtime;
constexpr fd open_fd = 40;

template <class T> T next(std::deque<T>& results, T otherwise) {
    if (results.empty()) {
        return otherwise;
    }
    const T result = results.front();
    results.pop_front();
    return result;
}

std::string path_of(const char* path, std::size_t size) { return std::string(path, size); }

} // namespace

namespace mvmodal::platform::wasi {

// The memory the tool grows, for as long as the test program runs.
void* room(std::size_t size) noexcept {
    static std::deque<std::vector<char>> given;
    if (size > runtime.room_left) {
        return nullptr;
    }
    runtime.room_left -= size;
    return given.emplace_back(size).data();
}

extern "C" {

error mvmodal_wasi_environ_sizes_get(std::size_t* count, std::size_t* bytes) noexcept {
    *count = runtime.environment.size();
    *bytes = 0;
    for (const std::string& entry : runtime.environment) {
        *bytes += entry.size() + 1;
    }
    return success;
}

error mvmodal_wasi_environ_get(char** pointers, char* bytes) noexcept {
    for (const std::string& entry : runtime.environment) {
        *pointers++ = bytes;
        std::memcpy(bytes, entry.c_str(), entry.size() + 1);
        bytes += entry.size() + 1;
    }
    return success;
}

error mvmodal_wasi_fd_prestat_get(fd dir, prestat* out) noexcept {
    if (dir < 3 || dir - 3 >= runtime.preopens.size()) {
        return bad_descriptor;
    }
    *out = prestat{preopen_type_dir, static_cast<std::uint32_t>(runtime.preopens[dir - 3].size())};
    return success;
}

error mvmodal_wasi_fd_prestat_dir_name(fd dir, char* name, std::size_t size) noexcept {
    std::memcpy(name, runtime.preopens[dir - 3].data(), size);
    return success;
}

error mvmodal_wasi_path_filestat_get(fd dir, std::uint32_t, const char* path,
                                     std::size_t path_size, filestat* out) noexcept {
    runtime.looks.emplace_back(dir, path_of(path, path_size));
    const auto found = runtime.files.find({dir, path_of(path, path_size)});
    if (found == runtime.files.end()) {
        return 44; // ENOENT
    }
    *out = filestat{};
    out->device = 1;
    out->inode = found->second.inode;
    out->filetype = found->second.filetype;
    out->size = found->second.bytes.size();
    return success;
}

error mvmodal_wasi_path_open(fd dir, std::uint32_t, const char* path, std::size_t path_size,
                             std::uint16_t open_flags, std::uint64_t rights,
                             std::uint64_t inherited, std::uint16_t fd_flags, fd* out) noexcept {
    runtime.opens.push_back({dir, path_of(path, path_size), open_flags, rights, inherited, fd_flags});
    if (const error result = next<error>(runtime.open_results, success); result != success) {
        return result;
    }
    const auto found = runtime.files.find({dir, path_of(path, path_size)});
    if (found == runtime.files.end()) {
        return 44;
    }
    runtime.open_file = runtime.swapped ? &*runtime.swapped : &found->second;
    *out = open_fd;
    return success;
}

error mvmodal_wasi_fd_filestat_get(fd file, filestat* out) noexcept {
    *out = filestat{};
    if (file == 1) {
        // Standard output, a pipe: neither a file nor a terminal.
        out->filetype = 0;
        return success;
    }
    out->device = 1;
    out->inode = runtime.open_file->inode;
    out->filetype = runtime.open_file->filetype;
    out->size = runtime.open_file->bytes.size();
    return success;
}

error mvmodal_wasi_fd_pread(fd, const iovec* parts, std::size_t, std::uint64_t offset,
                            std::size_t* got) noexcept {
    if (++runtime.preads > spin_guard) {
        return 29; // EIO
    }
    const std::string& bytes = runtime.open_file->bytes;
    const std::size_t size =
        std::min({parts->size, bytes.size() - static_cast<std::size_t>(offset),
                  next<std::size_t>(runtime.pread_sizes, parts->size)});
    std::memcpy(parts->data, bytes.data() + offset, size);
    *got = size;
    return success;
}

error mvmodal_wasi_fd_pwrite(fd, const ciovec* parts, std::size_t, std::uint64_t offset,
                             std::size_t* written) noexcept {
    if (++runtime.pwrites > spin_guard) {
        return 29; // EIO
    }
    if (const error result = next<error>(runtime.pwrite_results, success); result != success) {
        return result;
    }
    const std::size_t size = std::min(parts->size, next<std::size_t>(runtime.pwrite_sizes, parts->size));
    runtime.open_file->bytes.replace(static_cast<std::size_t>(offset), size,
                                     static_cast<const char*>(parts->data), size);
    *written = size;
    return success;
}

error mvmodal_wasi_fd_datasync(fd) noexcept { return next<error>(runtime.datasync_results, success); }

error mvmodal_wasi_fd_close(fd) noexcept {
    ++runtime.closes;
    return success;
}

error mvmodal_wasi_fd_write(fd, const ciovec* parts, std::size_t count,
                            std::size_t* written) noexcept {
    if (++runtime.writes > spin_guard) {
        return 29; // EIO
    }
    if (const error result = next<error>(runtime.write_results, success); result != success) {
        return result;
    }
    std::size_t total = 0;
    for (std::size_t i = 0; i < count; ++i) {
        total += parts[i].size;
    }
    std::size_t left = std::min(total, next<std::size_t>(runtime.write_sizes, total));
    *written = left;
    for (std::size_t i = 0; i < count && left > 0; ++i) {
        const std::size_t take = std::min(left, parts[i].size);
        runtime.console.append(static_cast<const char*>(parts[i].data), take);
        left -= take;
    }
    return success;
}

error mvmodal_wasi_poll_oneoff(const subscription* in, event*, std::size_t count,
                               std::size_t* events) noexcept {
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(in->type, eventtype_fd_write);
    EXPECT_EQ(in->descriptor, 1u);
    ++runtime.waits;
    *events = 1;
    return next<error>(runtime.poll_results, success);
}

} // extern "C"
} // namespace mvmodal::platform::wasi

namespace {

using mvmodal::platform::file_kind;
using mvmodal::platform::flush_result;
using mvmodal::platform::open_mode;
using mvmodal::platform::system_file;

class wasi_file : public ::testing::Test {
protected:
    void SetUp() override { runtime = fake_runtime{}; }

    // An image of size bytes at relative under the preopen numbered folder.
    void add(fd folder, const std::string& relative, std::size_t size = 64) {
        runtime.files[{folder, relative}].bytes = std::string(size, 'x');
    }

    std::span<const std::byte> field_bytes() {
        return std::as_bytes(std::span(field, 4));
    }

    system_file file;
    const char field[4] = {'\xE8', 0, 0, 0};
};

TEST_F(wasi_file, PathIsLookedAtAndOpenedUnderTheLongestPreopenThatHoldsIt) {
    runtime.preopens = {"/w", "/w/sub", "/w/sub/deeper", "/abs"};
    add(5, "x.img");

    const auto look = file.look("sub/deeper//x.img");
    ASSERT_TRUE(look);
    EXPECT_EQ(look->kind, file_kind::regular);
    EXPECT_EQ(look->size, 64u);
    ASSERT_TRUE(file.open("sub/deeper//x.img", open_mode::read_write));
    ASSERT_EQ(runtime.opens.size(), 1u);
    EXPECT_EQ(runtime.opens[0].folder, 5u);
    EXPECT_EQ(runtime.opens[0].path, "x.img");
    EXPECT_TRUE(file.close());
}

TEST_F(wasi_file, PathUnderNoPreopenIsNeitherLookedAtNorOpened) {
    runtime.preopens = {"/w/sub"};
    EXPECT_FALSE(file.look("/etc/x.img"));
    EXPECT_FALSE(file.look("other/x.img"));
    EXPECT_FALSE(file.look("sub/../x.img"));
    EXPECT_TRUE(runtime.looks.empty());
}

// The environment is read once, whatever else it holds; the folder it
// names must be absolute.
TEST_F(wasi_file, RelativePathIsMadeAbsoluteAgainstTheFolderTheToolRunsIn) {
    runtime.preopens = {"/w/sub"};
    add(3, "x.img");
    ASSERT_TRUE(file.look("./sub/./x.img"));
    ASSERT_TRUE(file.look("/w/sub/x.img"));
    ASSERT_EQ(runtime.looks.size(), 2u);
    EXPECT_EQ(runtime.looks[0].second, "x.img");
    EXPECT_EQ(runtime.looks[1].second, "x.img");
}

// A stamp asks to read, seek, size, write and flush; a read-back only the
// first three. Neither creates, truncates or waits on the file, nor gives
// a right to anything it would open.
TEST_F(wasi_file, OpenNeverCreatesOrTruncatesAndAsksOnlyTheRightsItsModeNeeds) {
    runtime.preopens = {"/w"};
    add(3, "x.img");
    const std::uint64_t reading = right_fd_read | right_fd_seek | right_fd_filestat_get;
    for (const auto& [mode, rights] :
         {std::pair{open_mode::read_write, reading | right_fd_write | right_fd_datasync},
          std::pair{open_mode::read_only, reading}}) {
        runtime.opens.clear();
        ASSERT_TRUE(file.look("x.img"));
        ASSERT_TRUE(file.open("x.img", mode));
        ASSERT_EQ(runtime.opens.size(), 1u);
        EXPECT_EQ(runtime.opens[0].open_flags, 0u);
        EXPECT_EQ(runtime.opens[0].rights, rights);
        EXPECT_EQ(runtime.opens[0].inherited, 0u);
        EXPECT_EQ(runtime.opens[0].fd_flags, fdflag_nonblock);
        EXPECT_TRUE(file.close());
    }
}

TEST_F(wasi_file, FifoOrDeviceIsSeenByTheLook) {
    runtime.preopens = {"/w"};
    add(3, "pipe");
    runtime.files[{3, "pipe"}].filetype = 6; // what node's runtime calls a FIFO
    const auto look = file.look("pipe");
    ASSERT_TRUE(look);
    EXPECT_EQ(look->kind, file_kind::other);
}

TEST_F(wasi_file, AnotherFileBehindTheNameAtTheOpenIsNotTheImage) {
    runtime.preopens = {"/w"};
    add(3, "x.img");
    runtime.swapped = fake_file{filetype_regular_file, 99, std::string(64, 'y')};
    ASSERT_TRUE(file.look("x.img"));
    ASSERT_TRUE(file.open("x.img", open_mode::read_write));
    const auto shape = file.shape();
    ASSERT_TRUE(shape);
    EXPECT_EQ(shape->kind, file_kind::other);
}

TEST_F(wasi_file, InterruptedOpenIsMadeAgain) {
    runtime.preopens = {"/w"};
    add(3, "x.img");
    runtime.open_results = {interrupted};
    ASSERT_TRUE(file.look("x.img"));
    EXPECT_TRUE(file.open("x.img", open_mode::read_write));
    EXPECT_EQ(runtime.opens.size(), 2u);
}

TEST_F(wasi_file, ShortAndInterruptedWritesGoOnWhereTheyStopped) {
    runtime.preopens = {"/w"};
    add(3, "x.img", 16);
    ASSERT_TRUE(file.look("x.img"));
    ASSERT_TRUE(file.open("x.img", open_mode::read_write));
    runtime.pwrite_results = {interrupted};
    runtime.pwrite_sizes = {1, 2};
    EXPECT_EQ(file.write_at(8, field_bytes()), 4u);
    const std::string expected = std::string(8, 'x') + std::string(field, 4) + std::string(4, 'x');
    const std::string& written = runtime.files[{3, "x.img"}].bytes;
    EXPECT_EQ(written, expected);
}

// A runtime that answers every write with EINTR: given up at the bound of
// every form.
TEST_F(wasi_file, WriteInterruptedWithoutEndIsGivenUp) {
    using mvmodal::platform::transfer::most_tries;
    runtime.preopens = {"/w"};
    add(3, "x.img", 16);
    ASSERT_TRUE(file.look("x.img"));
    ASSERT_TRUE(file.open("x.img", open_mode::read_write));
    runtime.pwrite_results.assign(most_tries, interrupted);

    EXPECT_EQ(file.write_at(8, field_bytes()), 0u);
    EXPECT_TRUE(runtime.pwrite_results.empty());
    const std::string& bytes = runtime.files[{3, "x.img"}].bytes;
    EXPECT_EQ(bytes, std::string(16, 'x'));
}

TEST_F(wasi_file, FailedWriteTellsHowMuchLanded) {
    runtime.preopens = {"/w"};
    add(3, "x.img", 16);
    ASSERT_TRUE(file.look("x.img"));
    ASSERT_TRUE(file.open("x.img", open_mode::read_write));
    runtime.pwrite_sizes = {3};
    runtime.pwrite_results = {success, 29}; // EIO
    EXPECT_EQ(file.write_at(8, field_bytes()), 3u);
}

TEST_F(wasi_file, FlushOutcomes) {
    runtime.preopens = {"/w"};
    add(3, "x.img");
    ASSERT_TRUE(file.look("x.img"));
    ASSERT_TRUE(file.open("x.img", open_mode::read_write));
    runtime.datasync_results = {interrupted, success, not_supported, no_system_call, 29};
    EXPECT_EQ(file.flush(), flush_result::flushed);
    EXPECT_EQ(file.flush(), flush_result::unsupported);
    EXPECT_EQ(file.flush(), flush_result::unsupported);
    EXPECT_EQ(file.flush(), flush_result::failed);
}

TEST_F(wasi_file, CloseLetsTheOpenFileGoOnce) {
    runtime.preopens = {"/w"};
    add(3, "x.img");
    ASSERT_TRUE(file.look("x.img"));
    ASSERT_TRUE(file.open("x.img", open_mode::read_only));
    EXPECT_TRUE(file.close());
    EXPECT_TRUE(file.close());
    EXPECT_EQ(runtime.closes, 1);
}

// Listed first or last, the longest name that holds the path is the folder
// it is opened through.
TEST_F(wasi_file, LongestPreopenWinsWhereverItIsListed) {
    for (const std::vector<std::string>& preopens :
         {std::vector<std::string>{"/w/sub/deeper", "/w/sub", "/w"},
          std::vector<std::string>{"/w", "/w/sub", "/w/sub/deeper"}}) {
        runtime = fake_runtime{};
        runtime.preopens = preopens;
        const fd deepest = preopens.front() == "/w" ? 5 : 3;
        add(deepest, "x.img");
        ASSERT_TRUE(file.look("sub/deeper/x.img"));
        ASSERT_EQ(runtime.looks.size(), 1u);
        EXPECT_EQ(runtime.looks[0], std::make_pair(deepest, std::string("x.img")));
    }
}

// Some runtimes count a final NUL in a preopen's name: the folder is the
// name without it, itself included.
TEST_F(wasi_file, PreopenNameCountedWithItsFinalNulIsTheFolder) {
    runtime.preopens = {std::string("/w/sub\0", 7)};
    add(3, "x.img");
    add(3, ".");
    ASSERT_TRUE(file.look("sub/x.img"));
    ASSERT_TRUE(file.look("sub"));
    ASSERT_EQ(runtime.looks.size(), 2u);
    EXPECT_EQ(runtime.looks[0].second, "x.img");
    EXPECT_EQ(runtime.looks[1].second, ".");
}

// The launcher's word on a path comes before its text: where it said the
// path leads, or a refusal that looks at nothing.
TEST_F(wasi_file, PathTheLauncherToldOfIsTakenWhereItSaid) {
    runtime.preopens = {"/w"};
    add(3, "sub/real.img");
    add(3, "refused.img");
    ASSERT_TRUE(file.look("told.img"));
    EXPECT_FALSE(file.look("refused.img"));
    ASSERT_EQ(runtime.looks.size(), 1u);
    EXPECT_EQ(runtime.looks[0].second, "sub/real.img");
}

// A write or a read that moves nothing is a failure, made once: it would
// move nothing however often it were made again.
TEST_F(wasi_file, WriteOrReadThatMovesNothingFailsAtOnce) {
    runtime.preopens = {"/w"};
    add(3, "x.img", 16);
    ASSERT_TRUE(file.look("x.img"));
    ASSERT_TRUE(file.open("x.img", open_mode::read_write));
    runtime.pwrite_sizes = {0};
    EXPECT_EQ(file.write_at(8, field_bytes()), 0u);
    EXPECT_EQ(runtime.pwrites, 1);
    std::byte got[4];
    runtime.pread_sizes = {0};
    EXPECT_FALSE(file.read_at(8, got));
    EXPECT_EQ(runtime.preads, 1);
}

// The arguments and the environment, however many the launcher passes,
// each string whole and a null pointer after the last; none at all when
// they cannot be had or there is no room.
namespace strings_fake {
std::vector<std::string> given;
error sizes_result = success;
error get_result = success;
std::size_t told_count = 0;
bool tell_the_truth = true;

error sizes(std::size_t* count, std::size_t* bytes) noexcept {
    *count = given.size();
    *bytes = 0;
    for (const std::string& entry : given) {
        *bytes += entry.size() + 1;
    }
    if (!tell_the_truth) {
        *count = told_count;
    }
    return sizes_result;
}

error get(char** pointers, char* bytes) noexcept {
    for (const std::string& entry : given) {
        *pointers++ = bytes;
        std::memcpy(bytes, entry.c_str(), entry.size() + 1);
        bytes += entry.size() + 1;
    }
    return get_result;
}
} // namespace strings_fake

class wasi_strings : public ::testing::Test {
protected:
    void SetUp() override {
        runtime = fake_runtime{};
        strings_fake::given = {"MVSHOW", "a b", ""};
        strings_fake::sizes_result = success;
        strings_fake::get_result = success;
        strings_fake::tell_the_truth = true;
    }

    static std::span<char*> read() {
        return read_strings(strings_fake::sizes, strings_fake::get);
    }
};

TEST_F(wasi_strings, EveryStringIsReadWholeAndTheListEnds) {
    const auto strings = read();
    ASSERT_EQ(strings.size(), 3u);
    EXPECT_STREQ(strings[0], "MVSHOW");
    EXPECT_STREQ(strings[1], "a b");
    EXPECT_STREQ(strings[2], "");
    EXPECT_EQ(strings.data()[3], nullptr);
}

// More than the fixed room of 1.2.0 held (131,072 arguments, 256
// variables): what the launcher passes sizes the room.
TEST_F(wasi_strings, AsManyAsThereAreAreRead) {
    strings_fake::given.assign(131073, "i");
    strings_fake::given.push_back(std::string(200000, 'x'));
    const auto strings = read();
    ASSERT_EQ(strings.size(), 131074u);
    EXPECT_STREQ(strings[131072], "i");
    EXPECT_EQ(std::string_view(strings[131073]).size(), 200000u);
}

TEST_F(wasi_strings, NoneWhenTheyCannotBeHad) {
    strings_fake::sizes_result = 29;
    EXPECT_TRUE(read().empty());
    strings_fake::sizes_result = success;
    strings_fake::get_result = 29;
    EXPECT_TRUE(read().empty());
    strings_fake::get_result = success;
    runtime.room_left = 0;
    EXPECT_TRUE(read().empty());
}

// A count whose pointers alone would not fit in memory asks no room.
TEST_F(wasi_strings, CountBeyondMemoryAsksNoRoom) {
    strings_fake::tell_the_truth = false;
    strings_fake::told_count = SIZE_MAX / sizeof(char*);
    runtime.room_left = 1 << 20;
    EXPECT_TRUE(read().empty());
    EXPECT_EQ(runtime.room_left, 1u << 20);
}

class wasi_console : public ::testing::Test {
protected:
    void SetUp() override { runtime = fake_runtime{}; }
};

TEST_F(wasi_console, PathLineIsOneWriteAndShortWritesAreFinished) {
    runtime.write_sizes = {5, 3};
    mvmodal::platform::print("Error open image file ", "a b.img", "\n");
    EXPECT_EQ(runtime.console, "Error open image file a b.img\n");
}

// Output that takes nothing, or that cannot be waited on, is a failed
// write, not one to make again and again.
TEST_F(wasi_console, WriteThatMovesNothingFailsAtOnce) {
    runtime.write_sizes = {0};
    EXPECT_FALSE(mvmodal::platform::print("usage\n"));
    EXPECT_EQ(runtime.writes, 1);
}

TEST_F(wasi_console, OutputThatCannotBeWaitedOnFails) {
    runtime.write_results = {would_block};
    runtime.poll_results = {29};
    EXPECT_FALSE(mvmodal::platform::print("usage\n"));
    EXPECT_EQ(runtime.waits, 1);
    EXPECT_EQ(runtime.writes, 1);
}

// Lines, escaped or not, go out together in one write at the flush.
TEST_F(wasi_console, LinesAreGatheredIntoOneWrite) {
    runtime.write_sizes = {7};
    EXPECT_TRUE(mvmodal::platform::print_line("", "a.img", ": KR8\n"));
    EXPECT_TRUE(mvmodal::platform::print_line("Error open image file ", "b\\c", "\n"));
    EXPECT_EQ(runtime.console, "");

    EXPECT_TRUE(mvmodal::platform::flush_lines());
    EXPECT_EQ(runtime.console, "a.img: KR8\n\\Error open image file b\\\\c\n");
    EXPECT_TRUE(runtime.write_sizes.empty()) << "the short write was finished";
}

TEST_F(wasi_console, FullNonBlockingOutputIsWaitedOn) {
    runtime.write_results = {would_block, interrupted, would_block};
    mvmodal::platform::print("usage\n");
    EXPECT_EQ(runtime.console, "usage\n");
    EXPECT_EQ(runtime.waits, 2);
}

} // namespace
