// End to end on Linux, with the faults provoked for real: full and read-only
// file systems, a user who may not write, files that are not images, a
// file-size limit, and errors injected into the tool's own system calls.

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <chrono>
#include <cstdlib>
#include <map>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <linux/fs.h>
#include <poll.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "harness.h"

namespace e2e {
namespace {

// A small tmpfs of the test's own, unmounted whatever the test's outcome.
class tmpfs_mount {
public:
    tmpfs_mount(const fs::path& where, const char* options) : where_(where) {
        fs::create_directory(where_);
        if (mount("tmpfs", where_.c_str(), "tmpfs", 0, options) != 0) {
            error_ = errno;
        }
    }
    ~tmpfs_mount() {
        if (error_ == 0) {
            umount2(where_.c_str(), MNT_DETACH);
        }
    }
    tmpfs_mount(const tmpfs_mount&) = delete;
    tmpfs_mount& operator=(const tmpfs_mount&) = delete;

    bool mounted() const { return error_ == 0; }
    std::string why_not() const {
        return "cannot mount a tmpfs here: " + std::string(strerror(error_));
    }
    bool make_read_only() {
        return mount(nullptr, where_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY,
                     nullptr) == 0;
    }

private:
    fs::path where_;
    int error_ = 0;
};

#define SKIP_UNLESS_MOUNTED(m)                                                 \
    if (!(m).mounted())                                                        \
    GTEST_SKIP() << (m).why_not()

using faults = tool_test;

// A small tmpfs, filled up, holding an image whose code field lies half in
// its one page of data and half in a hole: writing the field needs a page
// that the full file system does not have.
class full_file_system : public tool_test {
protected:
    static constexpr std::size_t data_size = 4096;
    static constexpr std::size_t image_size = data_size + 6;

    void SetUp() override {
        if (!small.mounted()) {
            GTEST_SKIP() << small.why_not();
        }
        write_bytes(image, pattern(data_size));
        fs::resize_file(image, image_size);
        const int filler = ::open((dir / "mnt/filler").c_str(), O_WRONLY | O_CREAT, 0600);
        ASSERT_GE(filler, 0);
        const std::string block(4096, 'x');
        while (write(filler, block.data(), block.size()) > 0) {
        }
        ASSERT_EQ(errno, ENOSPC);
        ASSERT_EQ(close(filler), 0);
        before = read_bytes(image);
        ASSERT_EQ(before, pattern(data_size) + std::string(6, '\0'));
        allocated = allocated_bytes(image);
    }

    tmpfs_mount small{dir / "mnt", "size=64k"};
    fs::path image = dir / "mnt/image.bin";
    std::string before;
    std::optional<std::uint64_t> allocated;
};

TEST_F(full_file_system, IsFoundBeforeAnyByteOfTheFieldChanges) {
    expect_run(run({"mnt/image.bin", "KR8"}), "Error write image file mnt/image.bin\n",
               exit_not_stamped);
    EXPECT_EQ(read_bytes(image), before);
    EXPECT_EQ(allocated_bytes(image), allocated);
}

// Where the file system cannot reserve blocks, the write itself fails after
// its first 2 bytes: those are put back.
TEST_F(full_file_system, WriteCutShortPutsTheOldBytesBack) {
    if (!can_trace()) {
        GTEST_SKIP() << "strace is missing or may not trace here";
    }
    run_options no_reserve;
    no_reserve.prefix = {"strace", "-f", "-qq", "-o", "/dev/null", "-E",
                         "ASAN_OPTIONS=detect_leaks=0", "-e",
                         "inject=fallocate:error=EOPNOTSUPP"};

    expect_run(run({"mnt/image.bin", "KR8"}, no_reserve),
               "Error write image file mnt/image.bin\n", exit_not_stamped);
    EXPECT_EQ(read_bytes(image), before);
}

TEST_F(faults, ReadOnlyMountGetsTheOpenError) {
    tmpfs_mount mnt(dir / "mnt", "size=64k");
    SKIP_UNLESS_MOUNTED(mnt);
    const std::string image = pattern(256);
    write_bytes(dir / "mnt/image.bin", image);
    ASSERT_TRUE(mnt.make_read_only());

    expect_run(run({"mnt/image.bin", "KR8"}), "Error open image file mnt/image.bin\n",
               exit_not_stamped);
    EXPECT_EQ(read_bytes(dir / "mnt/image.bin"), image);
}

TEST_F(faults, ReadOnlyMountIsReadByMvshow) {
    tmpfs_mount mnt(dir / "mnt", "size=64k");
    SKIP_UNLESS_MOUNTED(mnt);
    write_bytes(dir / "mnt/image.bin", pattern(256));
    expect_run(run({"mnt/image.bin", "MR8"}), "", exit_stamped);
    const std::string image = read_bytes(dir / "mnt/image.bin");
    ASSERT_TRUE(mnt.make_read_only());

    expect_run(run_show({"mnt/image.bin"}), "mnt/image.bin: MR8\n", exit_all_known);
    EXPECT_EQ(read_bytes(dir / "mnt/image.bin"), image);
}

// Root writes whatever the mode says, so these run the tool as nobody.
class unprivileged : public faults {
protected:
    void SetUp() override {
        if (geteuid() != 0) {
            GTEST_SKIP() << "needs root to switch to an unprivileged user";
        }
        if (std::system("setpriv --version >/dev/null 2>&1") != 0) {
            GTEST_SKIP() << "setpriv is not installed";
        }
        // nobody must reach the folder and run the tool from it.
        fs::permissions(dir.path(), fs::perms(0755));
        options.prefix = {"setpriv", "--reuid=65534", "--regid=65534",
                          "--clear-groups"};
        show_options = options;
        if (wasi_built()) {
            // The npm package's commands are node scripts that load their
            // modules from beside them: the package goes whole.
            const fs::path package = fs::canonical(tool_path()).parent_path().parent_path();
            fs::copy(package, dir / "package", fs::copy_options::recursive);
            options.tool = dir / "package/bin/MVMODAL.js";
            show_options.tool = dir / "package/bin/MVSHOW.js";
        } else {
            fs::copy_file(tool_path(), dir / "MVMODAL");
            fs::copy_file(show_path(), dir / "MVSHOW");
            options.tool = dir / "MVMODAL";
            show_options.tool = dir / "MVSHOW";
        }
        // A folder on a noexec mount, say, would fail every case for a
        // reason that is not the tool's.
        const run_result probe = run({}, options);
        if (probe.status != exit_usage) {
            GTEST_SKIP() << "nobody cannot run the tool from " << dir.path()
                         << ": " << probe.err;
        }
    }

    run_options options;
    run_options show_options;
};

TEST_F(unprivileged, ImageTheUserMayNotWriteGetsTheOpenError) {
    const std::string image = pattern(256);
    write_bytes(dir / "image.bin", image);
    fs::permissions(dir / "image.bin", fs::perms(0644));

    expect_run(run({"image.bin", "KR8"}, options), "Error open image file image.bin\n",
               exit_not_stamped);
    EXPECT_EQ(read_bytes(dir / "image.bin"), image);
}

TEST_F(unprivileged, ImageTheUserMayWriteIsStamped) {
    const std::string image = pattern(256);
    write_bytes(dir / "image.bin", image);
    fs::permissions(dir / "image.bin", fs::perms(0666));

    expect_run(run({"image.bin", "KR8"}, options), "", exit_stamped);
    EXPECT_EQ(read_bytes(dir / "image.bin"), stamped(image, 0xA8));
}

// Images in two folders under one the user may pass through but not list
// (mode 711): each is read, whatever folder holds them both.
TEST_F(unprivileged, ImagesUnderAFolderTheUserMayNotListAreRead) {
    std::string image = pattern(256);
    image.replace(image.size() - 8, 4, std::string("\xA8\0\0\0", 4));
    fs::create_directories(dir / "locked/a");
    fs::create_directories(dir / "locked/b");
    write_bytes(dir / "locked/a/i.bin", image);
    write_bytes(dir / "locked/b/i.bin", image);
    for (const char* name : {"locked/a/i.bin", "locked/b/i.bin"}) {
        fs::permissions(dir / name, fs::perms(0644));
    }
    fs::permissions(dir / "locked/a", fs::perms(0755));
    fs::permissions(dir / "locked/b", fs::perms(0755));
    fs::permissions(dir / "locked", fs::perms(0711));
    expect_run(run({"locked/a/i.bin", "locked/b/i.bin"}, show_options),
               "locked/a/i.bin: KR8\nlocked/b/i.bin: KR8\n", exit_all_known);
}

// MVSHOW opens for reading alone: an image the user may read and not
// write is read, and one the user may not read is not.
TEST_F(unprivileged, MvshowReadsWhatTheUserMayReadAndNotWrite) {
    const std::string image = pattern(256);
    write_bytes(dir / "readable.bin", image);
    expect_run(run({"readable.bin", "KR8"}), "", exit_stamped);
    const std::string stamped_image = read_bytes(dir / "readable.bin");
    fs::permissions(dir / "readable.bin", fs::perms(0444));
    write_bytes(dir / "secret.bin", stamped_image);
    fs::permissions(dir / "secret.bin", fs::perms(0600));

    expect_run(run({"readable.bin", "KR8"}, options), "Error open image file readable.bin\n",
               exit_not_stamped);
    expect_run(run_show({"readable.bin", "secret.bin"}, show_options),
               "readable.bin: KR8\nError open image file secret.bin\n", exit_some_unreadable);
    EXPECT_EQ(read_bytes(dir / "readable.bin"), stamped_image);
    EXPECT_EQ(read_bytes(dir / "secret.bin"), stamped_image);
}

// What a writer blocked in its open of a FIFO sends once a reader comes.
const std::string writers_message = "the writer's data";

// A writer that blocks in its open of the FIFO until somebody opens it for
// reading, under whatever name it has by then.
pid_t start_waiting_writer(const fs::path& fifo) {
    const pid_t writer = fork();
    if (writer == 0) {
        const int fd = ::open(fifo.c_str(), O_WRONLY);
        const bool sent = fd >= 0 && write(fd, writers_message.data(), writers_message.size()) ==
                                         static_cast<ssize_t>(writers_message.size());
        _exit(sent ? 0 : 1);
    }
    // Give the writer time to reach its open.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return writer;
}

// Opens the FIFO for reading, which releases the writer if it still waits:
// its message arrives whole, and it ends well.
void expect_released_by_a_reader(const fs::path& fifo, pid_t writer) {
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    pollfd readable{reader, POLLIN, 0};
    EXPECT_EQ(poll(&readable, 1, 5000), 1);
    std::string got(writers_message.size(), '\0');
    EXPECT_EQ(read(reader, got.data(), got.size()), static_cast<ssize_t>(got.size()));
    EXPECT_EQ(got, writers_message);
    close(reader);
    if (got != writers_message) {
        kill(writer, SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(waitpid(writer, &status, 0), writer);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// What is not a regular file is refused by both tools alike, with the open
// error line, and what the look refuses is never opened: MVSHOW's open for
// reading would release a FIFO's waiting writer as MVMODAL's would.
struct tool_case {
    const char* name;
    bool show;
};

void PrintTo(const tool_case& c, std::ostream* os) { *os << c.name; }

// Each test of both tools runs once with each, named after it.
const auto both_tool_cases = ::testing::Values(tool_case{"MVMODAL", false},
                                               tool_case{"MVSHOW", true});
std::string tool_case_name(const ::testing::TestParamInfo<tool_case>& info) {
    return info.param.name;
}

class both_tools : public faults, public ::testing::WithParamInterface<tool_case> {
protected:
    void expect_refused(const std::string& path) {
        const run_result r = GetParam().show ? run_show({path}) : run({path, "KR8"});
        expect_run(r, "Error open image file " + path + "\n", exit_not_stamped);
    }
};

TEST_P(both_tools, FifoIsRefusedWithoutBlockingOrWriting) {
    ASSERT_EQ(mkfifo((dir / "image.fifo").c_str(), 0600), 0);
    // A reader held open sees anything the tool might write.
    const int reader = ::open((dir / "image.fifo").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);

    expect_refused("image.fifo");
    char byte;
    EXPECT_LE(read(reader, &byte, 1), 0);
    close(reader);
}

TEST_P(both_tools, CharacterDeviceIsRefused) { expect_refused("/dev/null"); }

TEST_P(both_tools, TerminalIsRefusedWithoutWriting) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const std::string terminal = ptsname(master);

    expect_refused(terminal);
    char byte;
    EXPECT_LE(read(master, &byte, 1), 0);
    close(master);
}

TEST_P(both_tools, FifoWithAWaitingWriterIsNeitherOpenedNorReleased) {
    const fs::path fifo = dir / "image.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const pid_t writer = start_waiting_writer(fifo);
    ASSERT_GT(writer, 0);

    expect_refused("image.fifo");
    int status = 0;
    EXPECT_EQ(waitpid(writer, &status, WNOHANG), 0) << "the writer was released";

    expect_released_by_a_reader(fifo, writer);
}

INSTANTIATE_TEST_SUITE_P(MvmodalAndMvshow, both_tools, both_tool_cases, tool_case_name);

TEST_F(faults, PathLongerThanAPipeHoldsIsEchoedWhole) {
    const std::string path(100000, 'x');

    expect_run(run({path, "KR8"}), "Error open image file " + path + "\n",
               exit_not_stamped);
}

// A limit that falls anywhere before the end of the field refuses the
// stamp before a byte is written; one at the end of the field lets it be.
struct limit_case {
    const char* name;
    std::uint64_t below_end; // how far below the end of the image
    bool stamps;
};

void PrintTo(const limit_case& c, std::ostream* os) { *os << c.name; }

class file_size_limit : public faults, public ::testing::WithParamInterface<limit_case> {};

TEST_P(file_size_limit, RefusesAStampItWouldCutOff) {
    const std::string image = pattern(4096);
    write_bytes(dir / "image.bin", image);
    run_options limited;
    limited.file_size_limit = image.size() - GetParam().below_end;

    if (GetParam().stamps) {
        expect_run(run({"image.bin", "KR8"}, limited), "", exit_stamped);
        EXPECT_EQ(read_bytes(dir / "image.bin"), stamped(image, 0xA8));
    } else {
        expect_run(run({"image.bin", "KR8"}, limited),
                   "Error write image file image.bin\n", exit_not_stamped);
        EXPECT_EQ(read_bytes(dir / "image.bin"), image);
    }
}

INSTANTIATE_TEST_SUITE_P(
    AroundTheField, file_size_limit,
    ::testing::Values(limit_case{"FarBelow", 3072, false},
                      limit_case{"AtTheFieldsStart", 8, false},
                      limit_case{"InsideTheField", 6, false},
                      limit_case{"OneByteShort", 5, false},
                      limit_case{"AtTheFieldsEnd", 4, true}),
    [](const auto& info) { return std::string(info.param.name); });

// An overlay whose lower layer holds the images: opening one for writing
// copies it up into the upper layer, a tmpfs of the test's own.
class overlay : public tool_test {
protected:
    void SetUp() override {
        fs::create_directories(lower);
        fs::create_directories(merged);
        if (!upper_fs.mounted()) {
            GTEST_SKIP() << upper_fs.why_not();
        }
        fs::create_directories(dir / "upper/data");
        fs::create_directories(dir / "upper/work");
    }

    // Mounts the overlay once the lower layer holds its files.
    void mount_overlay() {
        const std::string options = "lowerdir=" + lower.string() + ",upperdir=" +
                                    (dir / "upper/data").string() +
                                    ",workdir=" + (dir / "upper/work").string();
        if (mount("overlay", merged.c_str(), "overlay", 0, options.c_str()) != 0) {
            GTEST_SKIP() << "cannot mount an overlay here: " << strerror(errno);
        }
        mounted = true;
    }

    void TearDown() override {
        if (mounted) {
            umount2(merged.c_str(), MNT_DETACH);
        }
    }

    bool copied_up(const char* name) const { return fs::exists(dir / "upper/data" / name); }

    fs::path lower = dir / "lower";
    fs::path merged = dir / "merged";
    tmpfs_mount upper_fs{dir / "upper", "size=1m"};
    bool mounted = false;
};

TEST_F(overlay, StampCopiesTheImageUpAndLeavesTheLowerLayerAlone) {
    const std::string image = pattern(4096);
    write_bytes(lower / "image.bin", image);
    mount_overlay();

    expect_run(run({"merged/image.bin", "KR8"}), "", exit_stamped);
    EXPECT_EQ(read_bytes(merged / "image.bin"), stamped(image, 0xA8));
    EXPECT_EQ(read_bytes(lower / "image.bin"), image);
}

// Reading copies nothing up; the stamp after it does, which shows that a
// copy-up would be seen.
TEST_F(overlay, MvshowReadsTheLowerLayersImageWithoutCopyingItUp) {
    std::string image = pattern(4096);
    image.replace(image.size() - 8, 4, std::string("\xA8\0\0\0", 4));
    write_bytes(lower / "image.bin", image);
    mount_overlay();

    expect_run(run_show({"merged/image.bin"}), "merged/image.bin: KR8\n", exit_all_known);
    EXPECT_FALSE(copied_up("image.bin"));
    EXPECT_EQ(read_bytes(lower / "image.bin"), image);

    expect_run(run({"merged/image.bin", "NR4"}), "", exit_stamped);
    EXPECT_TRUE(copied_up("image.bin"));
    expect_run(run_show({"merged/image.bin"}), "merged/image.bin: NR4\n", exit_all_known);
}

// What the look refuses is refused before the open, which would copy it up.
struct refused_case {
    const char* name;
    std::size_t size;
    std::optional<std::uint64_t> file_size_limit;
    const char* out_head; // then the path
    const char* out_tail;
};

void PrintTo(const refused_case& c, std::ostream* os) { *os << c.name; }

class overlay_refusal : public overlay, public ::testing::WithParamInterface<refused_case> {};

TEST_P(overlay_refusal, LeavesTheImageInTheLowerLayer) {
    const refused_case& c = GetParam();
    if (wasi_built() && c.file_size_limit) {
        GTEST_SKIP() << wasi_cannot << "it is told no file-size limit, so it opens the image for "
                                       "writing, which copies it up, before the write fails";
    }
    const std::string image = pattern(c.size);
    write_bytes(lower / "image.bin", image);
    mount_overlay();
    run_options options;
    options.file_size_limit = c.file_size_limit;

    expect_run(run({"merged/image.bin", "KR8"}, options),
               std::string(c.out_head) + "merged/image.bin" + c.out_tail, exit_not_stamped);
    EXPECT_FALSE(copied_up("image.bin"));
    EXPECT_EQ(read_bytes(merged / "image.bin"), image);
}

INSTANTIATE_TEST_SUITE_P(
    BeforeTheOpen, overlay_refusal,
    ::testing::Values(
        refused_case{"ShorterThanTheTrailer", 7, std::nullopt, "Error image file ",
                     " is shorter than 8 bytes\n"},
        refused_case{"FileSizeLimitBelowTheField", 4096, 4000, "Error write image file ",
                     "\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// A limit past the field but below the file's size lets the stamp go as
// far as the open, whose copy-up the limit then stops: a line, not death
// by SIGXFSZ.
TEST_F(overlay, CopyUpCutOffByTheFileSizeLimitIsAnError) {
    const std::string image = pattern(4096);
    write_bytes(lower / "image.bin", image);
    mount_overlay();
    run_options limited;
    limited.file_size_limit = image.size() - 4;

    expect_run(run({"merged/image.bin", "KR8"}, limited),
               "Error open image file merged/image.bin\n", exit_not_stamped);
    EXPECT_EQ(read_bytes(lower / "image.bin"), image);
    EXPECT_EQ(read_bytes(merged / "image.bin"), image);
}

// Another process that may rename in the image's folder swaps the image's
// name with a FIFO's, over and over, while the tool stamps it: the tool
// must open the file it looked at, or refuse, and never open the FIFO,
// whose writer would be released.
TEST_F(faults, NameSwappedForAFifoAfterTheLookIsNeverOpened) {
    if (wasi_built()) {
        GTEST_SKIP() << wasi_cannot << "it opens the path anew, not the file it looked at";
    }
    const std::string image = pattern(64);
    write_bytes(dir / "image.bin", image);
    ASSERT_EQ(mkfifo((dir / "other").c_str(), 0600), 0);
    const int image_fd = ::open((dir / "image.bin").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(image_fd, 0);
    struct stat image_st {};
    ASSERT_EQ(fstat(image_fd, &image_st), 0);

    // It opens the FIFO's name before the swapping starts.
    const pid_t writer = start_waiting_writer(dir / "other");
    ASSERT_GT(writer, 0);
    const pid_t swapper = fork();
    ASSERT_GE(swapper, 0);
    if (swapper == 0) {
        for (;;) {
            syscall(SYS_renameat2, AT_FDCWD, (dir / "image.bin").c_str(), AT_FDCWD,
                    (dir / "other").c_str(), RENAME_EXCHANGE);
        }
    }

    // Bounded in count and in time, as the signal race is.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    int runs = 0;
    int stamps = 0;
    int refusals = 0;
    int released_after = 0;
    int status = 0;
    for (; runs < 400 && std::chrono::steady_clock::now() < give_up; ++runs) {
        const run_result r = run({"image.bin", "KR8"});
        if (r.status == exit_stamped && r.out.empty()) {
            ++stamps;
        } else if (r.status == exit_not_stamped &&
                   r.out == "Error open image file image.bin\n") {
            ++refusals;
        } else {
            ADD_FAILURE() << "run " << runs << " printed " << r.out << r.err
                          << " and exited " << r.status;
        }
        if (released_after == 0 && waitpid(writer, &status, WNOHANG) != 0) {
            released_after = runs + 1;
        }
    }
    kill(swapper, SIGKILL);
    waitpid(swapper, &status, 0);

    EXPECT_EQ(released_after, 0) << "the FIFO's writer was released in run " << released_after
                                 << " of " << runs;
    EXPECT_GT(stamps, 0);
    EXPECT_GT(refusals, 0) << "the swap never showed the FIFO to the tool in " << runs
                           << " runs";
    // Whatever name it has now, the image holds only the new code, and
    // no other byte changed.
    std::string after(image.size() + 1, '\0');
    after.resize(static_cast<std::size_t>(pread(image_fd, after.data(), after.size(), 0)));
    EXPECT_EQ(after, stamped(image, 0xA8));
    close(image_fd);

    // The writer still waits, and is released by the first reader.
    expect_released_by_a_reader(
        fs::is_fifo(dir / "other") ? dir / "other" : dir / "image.bin", writer);
}

// Without /proc the tool cannot reopen what it looked at: it opens the
// path once more, as long as it names the same file.
class without_proc : public faults {
protected:
    void SetUp() override {
        options.prefix = {"unshare", "--mount", "--propagation", "private", "sh", "-c",
                          "umount -l /proc && exec \"$0\" \"$@\""};
        const run_result probe = run({}, options);
        if (probe.status != exit_usage) {
            GTEST_SKIP() << "cannot run the tool with /proc unmounted here: " << probe.err;
        }
    }

    run_options options;
};

TEST_F(without_proc, StampsThroughThePath) {
    const std::string image = pattern(128);
    write_bytes(dir / "image.bin", image);

    expect_run(run({"image.bin", "NR8"}, options), "", exit_stamped);
    EXPECT_EQ(read_bytes(dir / "image.bin"), stamped(image, 0xE8));
}

// The npm package's launcher finds the bytes of the arguments in /proc:
// without it, it has only node's decoding of them, and refuses a name that
// may have been changed so, with the name as node gave it. The native
// tools have the bytes themselves. Either way the file whose name the
// decoding makes is left alone.
TEST_F(without_proc, NameThatIsNotUtf8IsStampedOrRefusedNeverAnother) {
    const std::string image = pattern(128);
    const std::string decoy = pattern(136);
    write_bytes(dir / "img\xff.bin", image);
    write_bytes(dir / "img\xef\xbf\xbd.bin", decoy);

    const run_result result = run({"img\xff.bin", "NR8"}, options);
    if (wasi_built()) {
        expect_run(result, "Error open image file img\xef\xbf\xbd.bin\n", exit_not_stamped);
        EXPECT_EQ(read_bytes(dir / "img\xff.bin"), image);
    } else {
        expect_run(result, "", exit_stamped);
        EXPECT_EQ(read_bytes(dir / "img\xff.bin"), stamped(image, 0xE8));
    }
    EXPECT_EQ(read_bytes(dir / "img\xef\xbf\xbd.bin"), decoy);
}

TEST_F(without_proc, StillRefusesAFifo) {
    ASSERT_EQ(mkfifo((dir / "image.fifo").c_str(), 0600), 0);

    expect_run(run({"image.fifo", "NR8"}, options), "Error open image file image.fifo\n",
               exit_not_stamped);
}

TEST_F(without_proc, MvshowReadsThroughThePathAndStillRefusesAFifo) {
    std::string image = pattern(128);
    image.replace(image.size() - 8, 4, std::string("\xE8\0\0\0", 4));
    write_bytes(dir / "image.bin", image);
    ASSERT_EQ(mkfifo((dir / "image.fifo").c_str(), 0600), 0);

    expect_run(run_show({"image.bin", "image.fifo"}, options),
               "image.bin: NR8\nError open image file image.fifo\n", exit_some_unreadable);
    EXPECT_EQ(read_bytes(dir / "image.bin"), image);
}

// A /proc that cannot reopen the file is as good as none: one mounted
// nosymfollow follows no link, and in a chroot /proc may be a plain folder
// whose self/fd/N are ordinary symbolic links to anything, a FIFO with a
// waiting writer say. Both tools then open the path, as without /proc, and
// the writer still waits.
class unusable_proc : public faults, public ::testing::WithParamInterface<tool_case> {
protected:
    // The tool, run with over /proc what the shell command mounts there.
    std::optional<run_options> with_proc(const std::string& mount) {
        run_options options;
        options.prefix = {"unshare", "--mount", "--propagation", "private", "sh", "-c",
                          mount + " && exec \"$0\" \"$@\""};
        // A sanitizer's runtime, which reads /proc itself, says so on
        // standard error.
        const run_result probe = run({}, options);
        if (probe.status != exit_usage || !probe.err.empty()) {
            why_not = "cannot run the tool with that over /proc here (" + mount +
                      "): " + probe.err;
            return std::nullopt;
        }
        return options;
    }

    void expect_image_taken(const run_options& options) {
        std::string image = pattern(128);
        write_bytes(dir / "image.bin", image);
        if (GetParam().show) {
            image.replace(image.size() - 8, 4, std::string("\xE8\0\0\0", 4));
            write_bytes(dir / "image.bin", image);
            expect_run(run_show({"image.bin"}, options), "image.bin: NR8\n", exit_all_known);
            EXPECT_EQ(read_bytes(dir / "image.bin"), image);
        } else {
            expect_run(run({"image.bin", "NR8"}, options), "", exit_stamped);
            EXPECT_EQ(read_bytes(dir / "image.bin"), stamped(image, 0xE8));
        }
    }

    std::string why_not;
};

TEST_P(unusable_proc, MountedNosymfollowIsAsGoodAsNone) {
    const auto options = with_proc("mount -t proc -o nosymfollow proc /proc");
    if (!options) {
        GTEST_SKIP() << why_not;
    }
    expect_image_taken(*options);
}

TEST_P(unusable_proc, PlainFolderIsAsGoodAsNoneAndItsLinksAreNotFollowed) {
    const fs::path fifo = dir / "other.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Whichever descriptor the look takes, its link names the FIFO.
    fs::create_directories(dir / "fake-proc/self/fd");
    for (int fd = 0; fd < 64; ++fd) {
        fs::create_symlink(fifo, dir / "fake-proc/self/fd" / std::to_string(fd));
    }
    const auto options = with_proc("mount --bind '" + (dir / "fake-proc").string() + "' /proc");
    if (!options) {
        GTEST_SKIP() << why_not;
    }
    const pid_t writer = start_waiting_writer(fifo);
    ASSERT_GT(writer, 0);

    expect_image_taken(*options);
    int status = 0;
    EXPECT_EQ(waitpid(writer, &status, WNOHANG), 0) << "the writer was released";
    expect_released_by_a_reader(fifo, writer);
}

INSTANTIATE_TEST_SUITE_P(MvmodalAndMvshow, unusable_proc, both_tool_cases, tool_case_name);

// With standard input closed, the look takes descriptor 0: a descriptor
// like any other.
TEST_P(both_tools, LookAtDescriptorZeroStillTakesTheImage) {
    run_options options;
    options.prefix = {"sh", "-c", "exec \"$0\" \"$@\" <&-"};
    std::string image = pattern(128);
    if (GetParam().show) {
        image.replace(image.size() - 8, 4, std::string("\xE8\0\0\0", 4));
        write_bytes(dir / "image.bin", image);
        expect_run(run_show({"image.bin"}, options), "image.bin: NR8\n", exit_all_known);
        EXPECT_EQ(read_bytes(dir / "image.bin"), image);
    } else {
        write_bytes(dir / "image.bin", image);
        expect_run(run({"image.bin", "NR8"}, options), "", exit_stamped);
        EXPECT_EQ(read_bytes(dir / "image.bin"), stamped(image, 0xE8));
    }
}

// Under a limit of 5 descriptors, the three standard ones leave two (3 and
// 4, as a descriptor must lie below the limit): the look's and the
// reopen's, which is all either tool holds.
TEST_P(both_tools, TwoFreeDescriptorsAreEnough) {
    if (wasi_built()) {
        GTEST_SKIP() << wasi_cannot << "node itself needs far more descriptors than that";
    }
    run_options options;
    // Descriptors 3 and 4 free, whatever the test was given.
    options.prefix = {"sh", "-c", "exec 3>&- 4>&- && ulimit -n 5 && exec \"$0\" \"$@\""};
    if (run({}, options).status != exit_usage) {
        GTEST_SKIP() << "the tool does not start under a limit of 5 descriptors here";
    }
    std::string image = pattern(128);
    if (GetParam().show) {
        image.replace(image.size() - 8, 4, std::string("\xE8\0\0\0", 4));
        write_bytes(dir / "image.bin", image);
        expect_run(run_show({"image.bin", "image.bin"}, options),
                   "image.bin: NR8\nimage.bin: NR8\n", exit_all_known);
        EXPECT_EQ(read_bytes(dir / "image.bin"), image);
    } else {
        write_bytes(dir / "image.bin", image);
        expect_run(run({"image.bin", "NR8"}, options), "", exit_stamped);
        EXPECT_EQ(read_bytes(dir / "image.bin"), stamped(image, 0xE8));
    }
}

// With one free descriptor the look takes it, and the reopen finds none:
// the open error line, and the image as it was. The path is not opened
// instead, which would need a descriptor as well.
TEST_P(both_tools, OneFreeDescriptorGetsTheOpenErrorLine) {
    if (wasi_built()) {
        GTEST_SKIP() << wasi_cannot << "node itself needs far more descriptors than that";
    }
    run_options options;
    options.prefix = {"sh", "-c", "exec 3>&- && ulimit -n 4 && exec \"$0\" \"$@\""};
    if (run({}, options).status != exit_usage) {
        GTEST_SKIP() << "the tool does not start under a limit of 4 descriptors here";
    }
    const std::string image = pattern(128);
    write_bytes(dir / "image.bin", image);
    if (GetParam().show) {
        expect_run(run_show({"image.bin", "missing.bin", "image.bin"}, options),
                   "Error open image file image.bin\nError open image file missing.bin\n"
                   "Error open image file image.bin\n",
                   exit_some_unreadable);
    } else {
        expect_run(run({"image.bin", "NR8"}, options), "Error open image file image.bin\n",
                   exit_not_stamped);
    }
    EXPECT_EQ(read_bytes(dir / "image.bin"), image);
}

// Runs sharing one pipe (xargs -P) write their lines into it side by
// side: each line, escaped into many parts, goes out whole in one write,
// and no other run's line lands inside it.
TEST_F(faults, RunsSharingAPipeNeverMixTheirLines) {
    constexpr int runs = 8;
    constexpr int images = 40;
    std::vector<std::string> args;
    std::map<std::string, int> expected;
    for (int i = 0; i < images; ++i) {
        const std::string name = std::to_string(i) + std::string(120, '\\') + ".img";
        write_bytes(dir / name, stamped(pattern(64), 0xA8));
        args.push_back(name);
        expected["\\" + std::to_string(i) + std::string(240, '\\') + ".img: KR8"] = 0;
    }
    run_options side_by_side;
    side_by_side.prefix = {"sh", "-c",
                           "for run in $(seq " + std::to_string(runs) +
                               "); do \"$0\" \"$@\" & done; wait"};

    const run_result shown = run_show(args, side_by_side);
    ASSERT_EQ(shown.status, exit_all_known) << shown.err;
    std::istringstream lines(shown.out);
    int bad = 0;
    for (std::string line; std::getline(lines, line);) {
        const auto found = expected.find(line);
        if (found == expected.end()) {
            ++bad;
        } else {
            ++found->second;
        }
    }
    EXPECT_EQ(bad, 0) << "of " << runs * images << " lines";
    for (const auto& [line, count] : expected) {
        EXPECT_EQ(count, runs) << line;
    }
}

// Another process holds a lease on the image, as an NFS or SMB server does
// for a client's delegation: the tool's open waits for it to be given up,
// as any opener's does, and the holder sees the break. A stamp's open for
// writing breaks a read lease; MVSHOW's for reading, a write lease.
struct lease_case {
    const char* name;
    bool show;
    int lease;
};

void PrintTo(const lease_case& c, std::ostream* os) { *os << c.name; }

class lease : public faults, public ::testing::WithParamInterface<lease_case> {};

TEST_P(lease, IsWaitedForAndTheImageTaken) {
    if (wasi_built()) {
        GTEST_SKIP() << wasi_cannot << "it opens the path anew, not the file it looked at, so "
                                       "it opens without waiting and a leased image is refused";
    }
    const lease_case& c = GetParam();
    std::string image = pattern(128);
    if (c.show) {
        image.replace(image.size() - 8, 4, std::string("\xE8\0\0\0", 4));
    }
    const fs::path path = dir / "image.bin";
    write_bytes(path, image);
    int report[2];
    ASSERT_EQ(pipe2(report, O_CLOEXEC), 0);
    // The holder says 'L' once it holds the lease (or the error number of
    // its failure), and 'B' once the break came and it gave the lease up.
    const pid_t holder = fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        sigset_t lease_break;
        sigemptyset(&lease_break);
        sigaddset(&lease_break, SIGIO);
        sigprocmask(SIG_BLOCK, &lease_break, nullptr);
        const int fd = ::open(path.c_str(), O_RDONLY);
        if (fd < 0 || fcntl(fd, F_SETLEASE, c.lease) != 0) {
            const char error = static_cast<char>(errno);
            _exit(write(report[1], &error, 1) == 1 ? 2 : 3);
        }
        const char held = 'L';
        const char broken = 'B';
        const timespec patience{20, 0};
        const bool ok = write(report[1], &held, 1) == 1 &&
                        sigtimedwait(&lease_break, nullptr, &patience) == SIGIO &&
                        fcntl(fd, F_SETLEASE, F_UNLCK) == 0 && write(report[1], &broken, 1) == 1;
        _exit(ok ? 0 : 1);
    }
    close(report[1]);
    char said = 0;
    ASSERT_EQ(read(report[0], &said, 1), 1);
    if (said != 'L') {
        close(report[0]);
        waitpid(holder, nullptr, 0);
        GTEST_SKIP() << "cannot take a lease here: " << strerror(said);
    }

    if (c.show) {
        expect_run(run_show({"image.bin"}), "image.bin: NR8\n", exit_all_known);
        EXPECT_EQ(read_bytes(path), image);
    } else {
        expect_run(run({"image.bin", "NR8"}), "", exit_stamped);
        EXPECT_EQ(read_bytes(path), stamped(image, 0xE8));
    }
    pollfd readable{report[0], POLLIN, 0};
    ASSERT_EQ(poll(&readable, 1, 20000), 1);
    EXPECT_EQ(read(report[0], &said, 1), 1);
    EXPECT_EQ(said, 'B') << "the holder never saw the lease broken";
    close(report[0]);
    int status = 0;
    ASSERT_EQ(waitpid(holder, &status, 0), holder);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

INSTANTIATE_TEST_SUITE_P(
    HeldByAnotherProcess, lease,
    ::testing::Values(lease_case{"ReadLeaseAndMvmodal", false, F_RDLCK},
                      lease_case{"WriteLeaseAndMvshow", true, F_WRLCK}),
    [](const auto& info) { return std::string(info.param.name); });

// Errors the kernel gives only rarely, injected with strace into the calls
// that the tool makes on the image and on nothing else.
struct injected_case {
    const char* name;
    const char* inject;
    const char* out_head; // then the path, then "\n"; empty: no output
    int status;
    bool field_written;
};

void PrintTo(const injected_case& c, std::ostream* os) { *os << c.inject; }

class traceable : public faults {
protected:
    void SetUp() override {
        if (cross_built()) {
            GTEST_SKIP() << "a cross build: strace would inject into qemu's calls, not the tool's";
        }
        if (!can_trace()) {
            GTEST_SKIP() << "strace is missing or may not trace here";
        }
    }

    // Under node the calls on the image are node's as well as the module's:
    // the cases that count them, or that need a call the module does not
    // make, do not hold.
    static std::optional<std::string> wasi_skip(std::string_view name) {
        if (!wasi_built()) {
            return std::nullopt;
        }
        if (name == "FindingTheEndFails") {
            return std::string(wasi_cannot) + "node's runtime looks at each file it opens " +
                   "itself, so the second look on the path is its own, not the module's";
        }
        if (name == "ReservingFails") {
            return std::string(wasi_cannot) + "it reserves no storage before the write " +
                   "(node's fd_allocate would only grow a file)";
        }
        return std::nullopt;
    }

    // Errors injected into the calls made on path and on nothing else. A
    // sanitizer's leak check cannot run under a tracer.
    static run_options injecting(const std::string& path, const char* inject) {
        run_options traced;
        traced.prefix = {"strace", "-f", "-qq", "-o", "/dev/null",
                         "-E", "ASAN_OPTIONS=detect_leaks=0",
                         "-P", path, "-e", std::string("inject=") + inject};
        return traced;
    }
};

class injected : public traceable, public ::testing::WithParamInterface<injected_case> {};

TEST_P(injected, IsReportedOrOvercome) {
    const injected_case& c = GetParam();
    if (const auto why = wasi_skip(c.name)) {
        GTEST_SKIP() << *why;
    }
    const std::string image = pattern(512);
    const std::string path = (dir / "image.bin").string();
    write_bytes(path, image);

    const std::string out =
        *c.out_head == '\0' ? std::string() : c.out_head + path + "\n";
    expect_run(run({path, "NR8"}, injecting(path, c.inject)), out, c.status);
    const std::string after = read_bytes(path);
    EXPECT_EQ(after, c.field_written ? stamped(image, 0xE8) : image);
}

INSTANTIATE_TEST_SUITE_P(
    IntoTheToolsOwnCalls, injected,
    ::testing::Values(
        injected_case{"OpenInterrupted", "openat:error=EINTR:when=1", "", exit_stamped, true},
        injected_case{"OpenFails", "openat:error=EACCES", "Error open image file ",
                      exit_not_stamped, false},
        injected_case{"LookingAtThePathFails", "%fstat:error=EIO:when=1",
                      "Error open image file ", exit_not_stamped, false},
        injected_case{"FindingTheEndFails", "%fstat:error=EIO:when=2",
                      "Error write image file ", exit_not_stamped, false},
        // A kernel before statx, or a system-call filter older than it.
        injected_case{"NoStatx", "statx:error=ENOSYS", "", exit_stamped, true},
        injected_case{"StatxFiltered", "statx:error=EPERM", "", exit_stamped, true},
        injected_case{"NoStatxForTheLookAlone", "statx:error=ENOSYS:when=1", "", exit_stamped,
                      true},
        // Stopped and continued while a FUSE server was slow to answer.
        injected_case{"LookInterrupted", "%fstat:error=EINTR:when=1", "", exit_stamped, true},
        injected_case{"OpenFilesLookInterrupted", "%fstat:error=EINTR:when=2", "", exit_stamped,
                      true},
        injected_case{"ReservingIsMissing", "fallocate:error=ENOSYS", "", exit_stamped, true},
        injected_case{"FlushIsMissing", "fdatasync:error=ENOSYS", "", exit_stamped, true},
        injected_case{"ReservingIsUnsupported", "fallocate:error=EOPNOTSUPP", "",
                      exit_stamped, true},
        injected_case{"ReservingFails", "fallocate:error=ENOSPC", "Error write image file ",
                      exit_not_stamped, false},
        injected_case{"ReadingTheOldFieldFails", "pread64:error=EIO",
                      "Error write image file ", exit_not_stamped, false},
        // The image cut short between the look and the read.
        injected_case{"ReadingTheOldFieldFindsTheEnd", "pread64:retval=0",
                      "Error write image file ", exit_not_stamped, false},
        injected_case{"WriteFails", "pwrite64:error=EIO", "Error write image file ",
                      exit_not_stamped, false},
        injected_case{"WriteInterrupted", "pwrite64:error=EINTR:when=1", "", exit_stamped,
                      true},
        injected_case{"FlushFails", "fdatasync:error=EIO", "Error write image file ",
                      exit_not_stamped, true},
        injected_case{"FlushUnsupported", "fdatasync:error=EINVAL", "", exit_stamped, true},
        injected_case{"CloseFails", "close:error=EIO", "Error write image file ",
                      exit_not_stamped, true}),
    [](const ::testing::TestParamInfo<injected_case>& info) { return info.param.name; });

// A file system that answers every write with EINTR (a FUSE server can),
// while the tool holds every signal over the write of the field: the write
// is made again a bounded number of times, then given up as any failed
// write is. Made again without end, only SIGKILL would stop the tool; the
// harness's deadline then ends the run, and the test fails.
TEST_F(traceable, WriteInterruptedWithoutEndIsGivenUp) {
    if (wasi_built()) {
        GTEST_SKIP() << "node's runtime makes an interrupted write again itself, without end, "
                        "before the module sees it";
    }
    const std::string image = pattern(512);
    const std::string path = (dir / "image.bin").string();
    write_bytes(path, image);

    expect_run(run({path, "NR8"}, injecting(path, "pwrite64:error=EINTR")),
               "Error write image file " + path + "\n", exit_not_stamped);
    EXPECT_EQ(read_bytes(path), image);
}

// The same for MVSHOW, whose only calls on the image are the look, the
// read-only reopen, the read of the field and the closes (the open file's
// size too when it opened the path: below): a failure after the look is a
// read error, an interrupted call is made again, and the image never
// changes.
struct injected_show_case {
    const char* name;
    const char* inject;
    const char* out_head; // then the path, then "\n"; empty: the model's line
    int status;
};

void PrintTo(const injected_show_case& c, std::ostream* os) { *os << c.inject; }

class injected_show : public traceable,
                      public ::testing::WithParamInterface<injected_show_case> {};

TEST_P(injected_show, IsReportedOrOvercome) {
    const injected_show_case& c = GetParam();
    if (const auto why = wasi_skip(c.name)) {
        GTEST_SKIP() << *why;
    }
    std::string image = pattern(512);
    image.replace(image.size() - 8, 4, std::string("\xE8\0\0\0", 4));
    const std::string path = (dir / "image.bin").string();
    write_bytes(path, image);

    const std::string out =
        *c.out_head == '\0' ? path + ": NR8\n" : c.out_head + path + "\n";
    expect_run(run_show({path}, injecting(path, c.inject)), out, c.status);
    EXPECT_EQ(read_bytes(path), image);
}

INSTANTIATE_TEST_SUITE_P(
    IntoMvshowsOwnCalls, injected_show,
    ::testing::Values(
        injected_show_case{"OpenInterrupted", "openat:error=EINTR:when=1", "", exit_all_known},
        injected_show_case{"OpenFails", "openat:error=EACCES", "Error open image file ",
                           exit_some_unreadable},
        injected_show_case{"LookingAtThePathFails", "%fstat:error=EIO:when=1",
                           "Error open image file ", exit_some_unreadable},
        injected_show_case{"NoStatx", "statx:error=ENOSYS", "", exit_all_known},
        injected_show_case{"StatxFiltered", "statx:error=EPERM", "", exit_all_known},
        injected_show_case{"LookInterrupted", "%fstat:error=EINTR:when=1", "", exit_all_known},
        injected_show_case{"ReadCutShortByTheEnd", "pread64:retval=0", "Error read image file ",
                           exit_some_unreadable},
        injected_show_case{"ReadFails", "pread64:error=EIO", "Error read image file ",
                           exit_some_unreadable},
        injected_show_case{"ReadInterrupted", "pread64:error=EINTR:when=1", "",
                           exit_all_known},
        injected_show_case{"CloseFails", "close:error=EIO", "Error read image file ",
                           exit_some_unreadable}),
    [](const ::testing::TestParamInfo<injected_show_case>& info) { return info.param.name; });

// Where /proc cannot reopen the file (here, mounted nosymfollow), MVSHOW
// opens the path and looks at the open file to see that it is the one it
// looked at: that second look failing is a read error, and interrupted it
// is made again.
TEST_F(traceable, MvshowThroughThePathLooksAgainAtTheOpenFile) {
    if (wasi_built()) {
        GTEST_SKIP() << wasi_cannot << "it opens the path anew in any case";
    }
    std::string image = pattern(512);
    image.replace(image.size() - 8, 4, std::string("\xE8\0\0\0", 4));
    const std::string path = (dir / "image.bin").string();
    write_bytes(path, image);
    const auto through_the_path = [&](const char* inject) {
        run_options options = injecting(path, inject);
        options.prefix.insert(options.prefix.begin(),
                              {"unshare", "--mount", "--propagation", "private", "sh", "-c",
                               "mount -t proc -o nosymfollow proc /proc && exec \"$0\" \"$@\""});
        return options;
    };
    const run_result probe = run_show({path}, through_the_path("%fstat:error=EIO:when=3"));
    if (probe.status != exit_all_known || probe.out != path + ": NR8\n") {
        GTEST_SKIP() << "cannot mount /proc nosymfollow under strace here: " << probe.out
                     << probe.err;
    }

    expect_run(run_show({path}, through_the_path("%fstat:error=EIO:when=2")),
               "Error read image file " + path + "\n", exit_some_unreadable);
    expect_run(run_show({path}, through_the_path("%fstat:error=EINTR:when=2")),
               path + ": NR8\n", exit_all_known);
    EXPECT_EQ(read_bytes(path), image);
}

} // namespace
} // namespace e2e
