// The system calls of linux/sys.h made for real, on this machine's files,
// FIFOs and pipes: linked once with the C library's form (libc/sys.cpp) and
// once with the kernel form (kernel/sys.cpp) over the architecture's own
// entry, which the cross builds run under qemu-user. What the flags and
// structures the calls are given do shows here: a descriptor that waits or
// not, a writer on a FIFO left waiting, a signal really ignored or held.

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/linux/sys.h"

namespace {

namespace sys = mvmodal::platform::sys;

class real_calls : public ::testing::Test {
protected:
    void SetUp() override {
        const char* tmp = std::getenv("TMPDIR");
        folder = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/sys_test.XXXXXX";
        ASSERT_NE(::mkdtemp(folder.data()), nullptr) << std::strerror(errno);
    }

    void TearDown() override {
        for (const std::string& name : made) {
            ::unlink(name.c_str());
        }
        ::rmdir(folder.c_str());
    }

    // A file of the folder's, with bytes in it, or a FIFO.
    std::string file(const char* name, const std::string& bytes = "12345") {
        const std::string path = folder + "/" + name;
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        EXPECT_GE(fd, 0) << std::strerror(errno);
        EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        ::close(fd);
        made.push_back(path);
        return path;
    }
    std::string fifo(const char* name) {
        const std::string path = folder + "/" + name;
        EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0) << std::strerror(errno);
        made.push_back(path);
        return path;
    }

    std::string folder;
    std::vector<std::string> made;
};

// Another thread's open of a FIFO, which waits for the other end. Asked
// to, it lets go of an open that is still waiting by opening that other
// end itself, so that a call that should not have waited ends the test
// instead of hanging it.
class fifo_opener {
public:
    fifo_opener(std::string path, int flags)
        : path_(std::move(path)), thread_([this, flags] {
              const int fd = ::open(path_.c_str(), flags | O_CLOEXEC);
              opened_ = true;
              if (fd >= 0) {
                  ::close(fd);
              }
          }) {}

    bool opened() const { return opened_; }

    // Opens the other end, without waiting, until the open has returned.
    void release(int other_end_flags) {
        while (!opened_) {
            const int fd = ::open(path_.c_str(), other_end_flags | O_NONBLOCK | O_CLOEXEC);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (fd >= 0) {
                ::close(fd);
            }
        }
        thread_.join();
    }

    ~fifo_opener() {
        if (thread_.joinable()) {
            thread_.join();
        }
    }

private:
    std::string path_;
    std::atomic<bool> opened_{false};
    std::thread thread_;
};

// Runs the call in a thread of its own; should it still be waiting after
// the bound, it is let go by release(), and the test fails.
template <class Call, class Release>
void without_waiting(Call call, Release release) {
    std::mutex lock;
    std::condition_variable done_changed;
    bool done = false;
    std::thread caller([&] {
        call();
        const std::lock_guard<std::mutex> held(lock);
        done = true;
        done_changed.notify_one();
    });
    std::unique_lock<std::mutex> held(lock);
    const bool in_time =
        done_changed.wait_for(held, std::chrono::seconds(20), [&] { return done; });
    held.unlock();
    if (!in_time) {
        release();
    }
    caller.join();
    EXPECT_TRUE(in_time) << "the call waited";
}

TEST_F(real_calls, OpensReadAndWriteAsAskedAndWaitOnlyWhenTheyMay) {
    const std::string path = file("image.bin");
    struct {
        bool read_only;
        bool may_wait;
        int access;
    } cases[] = {{false, false, O_RDWR},
                 {true, false, O_RDONLY},
                 {false, true, O_RDWR},
                 {true, true, O_RDONLY}};
    const int folder_fd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder_fd, 0) << std::strerror(errno);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "read_only " << c.read_only << ", may_wait "
                                        << c.may_wait);
        for (const int from : {sys::current_folder, folder_fd}) {
            const int fd = sys::open_existing(
                from, from == folder_fd ? "image.bin" : path.c_str(), c.read_only, c.may_wait);
            ASSERT_GE(fd, 0) << std::strerror(-fd);
            const int flags = ::fcntl(fd, F_GETFL);
            EXPECT_EQ(flags & O_ACCMODE, c.access);
            EXPECT_EQ((flags & O_NONBLOCK) != 0, !c.may_wait);
            EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
            EXPECT_EQ(sys::close(fd), 0);
        }
    }
    EXPECT_EQ(sys::close(folder_fd), 0);
    EXPECT_EQ(sys::open_existing(sys::current_folder, (folder + "/none").c_str(), true, false),
              -ENOENT);
}

// A FIFO whose other end nobody holds: an open that may not wait returns
// at once, for reading too.
TEST_F(real_calls, OpenThatMayNotWaitDoesNotWaitForAWriter) {
    const std::string path = fifo("image.fifo");
    int fd = -1;

    without_waiting([&] { fd = sys::open_existing(sys::current_folder, path.c_str(), true, false); },
                    [&] {
                        const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                        ::close(writer);
                    });

    EXPECT_GE(fd, 0) << std::strerror(-fd);
    if (fd >= 0) {
        EXPECT_NE(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
        EXPECT_EQ(sys::close(fd), 0);
    }
}

// A look at a FIFO opens neither end: a writer waiting for a reader still
// waits, with the look's descriptor held.
TEST_F(real_calls, LookAtAFifoLeavesAWaitingWriterWaiting) {
    const std::string path = fifo("image.fifo");
    fifo_opener writer(path, O_WRONLY);

    const int looked = sys::open_path(path.c_str());
    ASSERT_GE(looked, 0) << std::strerror(-looked);
    sys::file_info info{};
    EXPECT_EQ(sys::stat_fd(looked, info), 0);
    EXPECT_FALSE(info.regular);
    // Time for a writer that a wrong open let go to say so.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));

    EXPECT_FALSE(writer.opened());
    EXPECT_EQ(sys::close(looked), 0);
    writer.release(O_RDONLY);
}

// A full pipe left non-blocking is waited on until there is room, however
// long that takes.
TEST_F(real_calls, WaitForRoomLastsUntilThereIsRoom) {
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC | O_NONBLOCK), 0);
    const std::string block(4096, 'x');
    while (::write(ends[1], block.data(), block.size()) > 0) {
    }
    ASSERT_EQ(errno, EAGAIN);
    std::atomic<int> waited{-1};
    std::atomic<bool> returned{false};
    std::thread waiter([&] {
        waited = sys::wait_writable(ends[1]);
        returned = true;
    });

    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(returned) << "gave up waiting with " << waited;
    char drained[4096];
    while (::read(ends[0], drained, sizeof drained) > 0) {
    }
    waiter.join();

    EXPECT_EQ(waited, 1);
    ::close(ends[0]);
    ::close(ends[1]);
}

TEST_F(real_calls, WriteGivesEveryPartInOrder) {
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    const sys::text_part parts[] = {{"Error open image file ", 22}, {"a\\\\b", 4}, {"\n", 1}};

    EXPECT_EQ(sys::write_parts(ends[1], parts, 3), 27);

    char got[64] = {};
    EXPECT_EQ(::read(ends[0], got, sizeof got), 27);
    EXPECT_STREQ(got, "Error open image file a\\\\b\n");
    ::close(ends[0]);
    ::close(ends[1]);
    EXPECT_EQ(sys::write_parts(ends[1], parts, 3), -EBADF);
}

// Two descriptors of one file are the same file; another file in the same
// folder is on the same device but not the same file.
TEST_F(real_calls, LookTellsTheKindSizeAndWhichFile) {
    const std::string image = file("image.bin", std::string(1000, 'x'));
    const std::string other = file("other.bin");
    const int first = sys::open_path(image.c_str());
    const int second = sys::open_existing(sys::current_folder, image.c_str(), true, false);
    const int third = sys::open_path(other.c_str());
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    ASSERT_GE(third, 0);
    sys::file_info a{}, b{}, c{};

    ASSERT_EQ(sys::stat_fd(first, a), 0);
    ASSERT_EQ(sys::stat_fd(second, b), 0);
    ASSERT_EQ(sys::stat_fd(third, c), 0);
    EXPECT_TRUE(a.regular);
    EXPECT_EQ(a.size, 1000);
    EXPECT_EQ(a.device, b.device);
    EXPECT_EQ(a.inode, b.inode);
    EXPECT_EQ(a.device, c.device);
    EXPECT_NE(a.inode, c.inode);
    struct stat st {};
    ASSERT_EQ(::fstat(first, &st), 0);
    EXPECT_EQ(a.inode, static_cast<std::uint64_t>(st.st_ino));

    const int folder_fd = sys::open_path(folder.c_str());
    ASSERT_GE(folder_fd, 0);
    sys::file_info of_folder{};
    ASSERT_EQ(sys::stat_fd(folder_fd, of_folder), 0);
    EXPECT_FALSE(of_folder.regular);
    EXPECT_EQ(of_folder.device, a.device);
    for (const int fd : {first, second, third, folder_fd}) {
        EXPECT_EQ(sys::close(fd), 0);
    }
    EXPECT_EQ(sys::close(first), -EBADF);
    EXPECT_EQ(sys::stat_fd(first, a), -EBADF);
}

TEST_F(real_calls, FileSystemTypeByPathTellsProcFromOtherFolders) {
    std::uint32_t type = 0;
    const int result = sys::file_system_type("/proc", type);
    if (result == -ENOENT) {
        GTEST_SKIP() << "no /proc here";
    }
    EXPECT_EQ(result, 0);
    EXPECT_EQ(type, PROC_SUPER_MAGIC);

    EXPECT_EQ(sys::file_system_type(folder.c_str(), type), 0);
    EXPECT_NE(type, PROC_SUPER_MAGIC);
    EXPECT_EQ(sys::file_system_type((folder + "/none").c_str(), type), -ENOENT);
}

// Offsets past 4 GiB, which a 32-bit ABI passes in two words, land where
// they say, in a file with a hole before them.
TEST_F(real_calls, ReadsAndWritesReachPastFourGiB) {
    constexpr std::int64_t far = 0x123456789A;
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &limit), 0);
    std::uint64_t told = 0;
    EXPECT_EQ(sys::file_size_limit(told), 0);
    EXPECT_EQ(told, limit.rlim_cur == RLIM_INFINITY ? UINT64_MAX
                                                    : static_cast<std::uint64_t>(limit.rlim_cur));
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < static_cast<rlim_t>(far + 4)) {
        GTEST_SKIP() << "a file-size limit of " << limit.rlim_cur << " bytes";
    }
    const std::string path = file("image.bin");
    const int fd = sys::open_existing(sys::current_folder, path.c_str(), false, false);
    ASSERT_GE(fd, 0);

    const long wrote = sys::pwrite(fd, "KR8!", 4, far);
    if (wrote == -EFBIG) {
        sys::close(fd);
        GTEST_SKIP() << "the file system holds no file this large";
    }
    EXPECT_EQ(wrote, 4);
    char got[5] = {};
    EXPECT_EQ(sys::pread(fd, got, 4, far), 4);
    EXPECT_STREQ(got, "KR8!");
    EXPECT_EQ(sys::pread(fd, got, 4, 1), 4);
    EXPECT_STREQ(got, "2345");
    sys::file_info info{};
    ASSERT_EQ(sys::stat_fd(fd, info), 0);
    EXPECT_EQ(info.size, far + 4);

    // Room kept for a range, if the file system can, without a change of
    // size.
    const int reserved = sys::reserve(fd, far - 8192, 4096);
    EXPECT_TRUE(reserved == 0 || reserved == -EOPNOTSUPP) << reserved;
    ASSERT_EQ(sys::stat_fd(fd, info), 0);
    EXPECT_EQ(info.size, far + 4);
    EXPECT_EQ(sys::sync_data(fd), 0);
    EXPECT_EQ(sys::close(fd), 0);
}

TEST_F(real_calls, FileSizeSignalIsIgnoredForReal) {
    struct sigaction before {};
    ASSERT_EQ(::sigaction(SIGXFSZ, nullptr, &before), 0);

    EXPECT_EQ(sys::ignore_file_size_signal(), 0);

    struct sigaction now {};
    ASSERT_EQ(::sigaction(SIGXFSZ, nullptr, &now), 0);
    EXPECT_EQ(now.sa_handler, SIG_IGN);
    // Ignored, it ends nothing.
    EXPECT_EQ(::raise(SIGXFSZ), 0);
    ASSERT_EQ(::sigaction(SIGXFSZ, &before, nullptr), 0);
}

TEST_F(real_calls, HeldSignalsAreHeldUntilReleased) {
    sigset_t before;
    ASSERT_EQ(::pthread_sigmask(SIG_SETMASK, nullptr, &before), 0);
    ASSERT_FALSE(::sigismember(&before, SIGTERM));
    alignas(8) unsigned char held[sys::signal_mask_room];

    ASSERT_EQ(sys::hold_signals(held), 0);

    sigset_t now;
    ASSERT_EQ(::pthread_sigmask(SIG_SETMASK, nullptr, &now), 0);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGXFSZ, SIGRTMIN}) {
        EXPECT_TRUE(::sigismember(&now, signal)) << signal;
    }
    EXPECT_EQ(sys::release_signals(held), 0);
    ASSERT_EQ(::pthread_sigmask(SIG_SETMASK, nullptr, &now), 0);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGXFSZ, SIGRTMIN}) {
        EXPECT_EQ(::sigismember(&now, signal), ::sigismember(&before, signal)) << signal;
    }
}

} // namespace
