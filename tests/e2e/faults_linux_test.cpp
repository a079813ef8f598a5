// End to end on Linux, with the faults provoked for real: full and read-only
// file systems, a user who may not write, files that are not images, a
// file-size limit, and errors injected into the tool's own system calls.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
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

TEST_F(faults, FullFileSystemGetsTheWriteErrorAndKeepsTheImage) {
    tmpfs_mount small(dir / "mnt", "size=64k");
    SKIP_UNLESS_MOUNTED(small);
    // One page of data, then two of hole: the code field lies in a hole, so
    // writing it needs a block that the full file system does not have.
    const std::string data = pattern(4096);
    write_bytes(dir / "mnt/image.bin", data);
    fs::resize_file(dir / "mnt/image.bin", 3 * 4096);
    {
        const int filler = ::open((dir / "mnt/filler").c_str(), O_WRONLY | O_CREAT, 0600);
        ASSERT_GE(filler, 0);
        const std::string block(4096, 'x');
        while (write(filler, block.data(), block.size()) > 0) {
        }
        ASSERT_EQ(errno, ENOSPC);
        ASSERT_EQ(close(filler), 0);
    }
    const std::string before = read_bytes(dir / "mnt/image.bin");
    const auto allocated = allocated_bytes(dir / "mnt/image.bin");

    expect_run(run({"mnt/image.bin", "KR8"}), "Error write image file mnt/image.bin\n",
               exit_not_stamped);
    EXPECT_EQ(read_bytes(dir / "mnt/image.bin"), before);
    EXPECT_EQ(before, data + std::string(2 * 4096, '\0'));
    EXPECT_EQ(allocated_bytes(dir / "mnt/image.bin"), allocated);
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
        fs::copy_file(tool_path(), dir / "MVMODAL");
        options.tool = dir / "MVMODAL";
        options.prefix = {"setpriv", "--reuid=65534", "--regid=65534",
                          "--clear-groups"};
        // A folder on a noexec mount, say, would fail every case for a
        // reason that is not the tool's.
        const run_result probe = run({}, options);
        if (probe.status != exit_usage) {
            GTEST_SKIP() << "nobody cannot run the tool from " << dir.path()
                         << ": " << probe.err;
        }
    }


    run_options options;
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

TEST_F(faults, FifoIsRefusedWithoutBlockingOrWriting) {
    ASSERT_EQ(mkfifo((dir / "image.fifo").c_str(), 0600), 0);
    // A reader held open sees anything the tool might write.
    const int reader = ::open((dir / "image.fifo").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);

    expect_run(run({"image.fifo", "KR8"}), "Error open image file image.fifo\n",
               exit_not_stamped);
    char byte;
    EXPECT_LE(read(reader, &byte, 1), 0);
    close(reader);
}

TEST_F(faults, CharacterDeviceIsRefused) {
    expect_run(run({"/dev/null", "KR8"}), "Error open image file /dev/null\n",
               exit_not_stamped);
}

TEST_F(faults, TerminalIsRefusedWithoutWriting) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const std::string terminal = ptsname(master);

    expect_run(run({terminal, "KR8"}), "Error open image file " + terminal + "\n",
               exit_not_stamped);
    char byte;
    EXPECT_LE(read(master, &byte, 1), 0);
    close(master);
}

TEST_F(faults, PathLongerThanAPipeHoldsIsEchoedWhole) {
    const std::string path(100000, 'x');

    expect_run(run({path, "KR8"}), "Error open image file " + path + "\n",
               exit_not_stamped);
}

TEST_F(faults, FileSizeLimitBelowTheFieldGetsTheWriteError) {
    const std::string image = pattern(4096);
    write_bytes(dir / "image.bin", image);
    run_options limited;
    limited.file_size_limit = 1024;

    expect_run(run({"image.bin", "KR8"}, limited), "Error write image file image.bin\n",
               exit_not_stamped);
    EXPECT_EQ(read_bytes(dir / "image.bin"), image);
}

TEST_F(faults, FileSizeLimitInsideTheFieldCutsTheWriteShortAndIsReported) {
    const std::string image = pattern(4096);
    write_bytes(dir / "image.bin", image);
    run_options limited;
    limited.file_size_limit = image.size() - 6;

    expect_run(run({"image.bin", "KR8"}, limited), "Error write image file image.bin\n",
               exit_not_stamped);
    const std::string after = read_bytes(dir / "image.bin");
    ASSERT_EQ(after.size(), image.size());
    // The kernel took the first 2 bytes of the field; nothing else moved.
    EXPECT_EQ(after.substr(0, image.size() - 8), image.substr(0, image.size() - 8));
    EXPECT_EQ(after.substr(image.size() - 8, 2), std::string("\xA8\x00", 2));
    EXPECT_EQ(after.substr(image.size() - 6), image.substr(image.size() - 6));
}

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

class injected : public faults, public ::testing::WithParamInterface<injected_case> {
protected:
    void SetUp() override {
        if (cross_built()) {
            GTEST_SKIP() << "a cross build: strace would inject into qemu's calls, not the tool's";
        }
        if (!can_trace()) {
            GTEST_SKIP() << "strace is missing or may not trace here";
        }
    }
};

TEST_P(injected, IsReportedOrOvercome) {
    const injected_case& c = GetParam();
    const std::string image = pattern(512);
    const std::string path = (dir / "image.bin").string();
    write_bytes(path, image);
    run_options traced;
    // A sanitizer's leak check cannot run under a tracer.
    traced.prefix = {"strace", "-f", "-qq", "-o", "/dev/null",
                     "-E", "ASAN_OPTIONS=detect_leaks=0",
                     "-P", path, "-e", std::string("inject=") + c.inject};

    const std::string out =
        *c.out_head == '\0' ? std::string() : c.out_head + path + "\n";
    expect_run(run({path, "NR8"}, traced), out, c.status);
    const std::string after = read_bytes(path);
    EXPECT_EQ(after, c.field_written ? stamped(image, 0xE8) : image);
}

INSTANTIATE_TEST_SUITE_P(
    IntoTheToolsOwnCalls, injected,
    ::testing::Values(
        injected_case{"OpenInterrupted", "openat:error=EINTR:when=1", "", exit_stamped, true},
        injected_case{"OpenFails", "openat:error=EACCES", "Error open image file ",
                      exit_not_stamped, false},
        injected_case{"FindingTheEndFails", "%fstat:error=EIO", "Error write image file ",
                      exit_not_stamped, false},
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

} // namespace
} // namespace e2e
