// The system calls straight to the kernel, for the build that links no C
// library: each is one instruction away from the tool (on i386, a call of
// the vDSO's entry). The calls are the
// same on every architecture, and the ones that reach past 4 GiB and 2038
// on a 32-bit system too: statx for a look (or, on a kernel without it, the
// older look with 64-bit sizes), pread64, pwrite64 and fallocate with 64-bit
// offsets, prlimit64 for the limit. Which older calls an architecture has,
// and their structures, come from its own <asm/unistd.h>, <asm/stat.h> and
// <asm/statfs.h>.

#include "platform/linux/sys.h"

#include <asm/signal.h>
#include <asm/stat.h>
#include <asm/statfs.h>
#include <asm/termios.h>
#include <asm/unistd.h>
#include <bit>
#include <concepts>
#include <linux/errno.h>
#include <linux/falloc.h>
#include <linux/fcntl.h>
#include <linux/poll.h>
#include <linux/resource.h>
#include <linux/stat.h>

#include "platform/linux/kernel/syscall.h"

namespace mvmodal::platform::sys {

namespace {

// The kernel's own forms, which the C library's headers would shadow.
constexpr unsigned file_type_mask = 0170000;
constexpr unsigned regular_type = 0100000;
constexpr unsigned looked_for = STATX_TYPE | STATX_SIZE | STATX_INO;
// The kernel adds it by itself only for a 64-bit process: without it, a
// 32-bit one may not open a file of 2 GiB or more for writing.
constexpr int large_file = O_LARGEFILE;

// A call's arguments, in the words the kernel takes them in.
class call {
public:
    explicit call(long number) noexcept : number_(number) {}

    // Whole numbers as they are, 0 and SIG_BLOCK's 0 included; a pointer
    // as its address.
    template <std::integral number>
    call& operator()(number value) noexcept {
        words_[count_++] = static_cast<long>(value);
        return *this;
    }
    call& operator()(const void* pointer) noexcept {
        return (*this)(reinterpret_cast<long>(pointer));
    }
    // A 64-bit offset or length: one word where a register holds it, else a
    // pair of halves.
    call& wide(std::int64_t value) noexcept {
        if constexpr (sizeof(long) >= sizeof value) {
            return (*this)(static_cast<long>(value));
        } else {
            const auto bits = static_cast<std::uint64_t>(value);
            return even_for_pair().halves(static_cast<long>(bits & 0xFFFFFFFFu),
                                          static_cast<long>(bits >> 32));
        }
    }

    long make() const noexcept {
        return kernel::system_call(number_, words_[0], words_[1], words_[2], words_[3],
                                   words_[4], words_[5]);
    }

private:
    // Where the ABI starts a pair at an even register, an unused word
    // first if need be.
    call& even_for_pair() noexcept {
        if (kernel::pairs_start_even && count_ % 2 != 0) {
            (*this)(0);
        }
        return *this;
    }

    // The halves in the processor's byte order.
    call& halves(long low, long high) noexcept {
        if constexpr (std::endian::native == std::endian::little) {
            return (*this)(low)(high);
        } else {
            return (*this)(high)(low);
        }
    }

    long number_;
    long words_[6] = {};
    int count_ = 0;
};

struct signal_set {
    unsigned long words[kernel::signal_set_bytes / sizeof(unsigned long)];
};
static_assert(sizeof(signal_set) == kernel::signal_set_bytes);
static_assert(sizeof(signal_set) <= signal_mask_room);
constexpr long signal_set_size = sizeof(signal_set);

// The kernel's struct sigaction, as the architecture lays it out.
using kernel_sigaction = kernel::sigaction_of<signal_set>;

struct io_vector {
    const void* base;
    std::size_t size;
};

struct poll_entry {
    int fd;
    short events;
    short revents;
};

int narrow(long result) noexcept { return static_cast<int>(result); }

} // namespace

int open_path(const char* path) noexcept {
    return narrow(call(__NR_openat)(AT_FDCWD)(path)(O_PATH | O_CLOEXEC).make());
}

int open_existing(int folder, const char* path, bool read_only, bool may_wait) noexcept {
    static_assert(current_folder == AT_FDCWD);
    const int access = read_only ? O_RDONLY : O_RDWR;
    const int waiting = may_wait ? 0 : O_NONBLOCK;
    return narrow(call(__NR_openat)(folder)(path)(
                      access | waiting | O_NOCTTY | O_CLOEXEC | large_file)
                      .make());
}

namespace {

// The look of a kernel before statx (4.11), or behind a system-call filter
// that predates it: the one of the architecture's calls that gives 64-bit
// sizes, with the device number in the kernel's encoding of it, which
// statx splits in two.
int older_stat_fd(int fd, file_info& info) noexcept {
#if defined(__NR_fstat64) || defined(__NR_fstat)
#if defined(__NR_fstat64)
    struct stat64 st;
    const long result = call(__NR_fstat64)(fd)(&st).make();
#else
    struct stat st;
    const long result = call(__NR_fstat)(fd)(&st).make();
#endif
    static_assert(sizeof st.st_size == 8, "a look whose size stops at 2 GiB");
    if (result != 0) {
        return narrow(result);
    }
    const auto device = static_cast<std::uint64_t>(st.st_dev);
    const std::uint64_t major = (device >> 8) & 0xFFF;
    const std::uint64_t minor = (device & 0xFF) | ((device >> 12) & 0xFFF00);
    info = {(st.st_mode & file_type_mask) == regular_type,
            static_cast<std::int64_t>(st.st_size), major << 32 | minor,
            static_cast<std::uint64_t>(st.st_ino)};
    return 0;
#else
    // statx is all the architecture has.
    static_cast<void>(fd);
    static_cast<void>(info);
    return -ENOSYS;
#endif
}

} // namespace

int stat_fd(int fd, file_info& info) noexcept {
    // Left as it is: the kernel writes all of it, the fields it does not
    // fill as zeros.
    struct statx st;
    const long result =
        call(__NR_statx)(fd)("")(AT_EMPTY_PATH)(looked_for)(&st).make();
    if (result == -ENOSYS || result == -EPERM) {
        return older_stat_fd(fd, info);
    }
    if (result != 0) {
        return narrow(result);
    }
    // A file system that cannot tell the type, the size or the inode
    // leaves nothing to go on.
    if ((st.stx_mask & looked_for) != looked_for) {
        return -EIO;
    }
    info = {(st.stx_mode & file_type_mask) == regular_type,
            static_cast<std::int64_t>(st.stx_size),
            std::uint64_t{st.stx_dev_major} << 32 | st.stx_dev_minor, st.stx_ino};
    return 0;
}

int file_system_type(const char* path, std::uint32_t& type) noexcept {
    // The 64-bit form where the architecture has one, whose f_type is the
    // same 32 bits whatever the word size and byte order.
#if defined(__NR_statfs64)
    struct statfs64 st;
    const long result = call(__NR_statfs64)(path)(sizeof st)(&st).make();
#else
    struct statfs st;
    const long result = call(__NR_statfs)(path)(&st).make();
#endif
    if (result == 0) {
        type = static_cast<std::uint32_t>(st.f_type);
    }
    return narrow(result);
}

int file_size_limit(std::uint64_t& limit) noexcept {
    rlimit64 current{};
    const long result =
        call(__NR_prlimit64)(0)(RLIMIT_FSIZE)(nullptr)(&current).make();
    if (result == 0) {
        limit = current.rlim_cur;
    }
    return narrow(result);
}

int reserve(int fd, std::int64_t offset, std::int64_t size) noexcept {
    return narrow(call(__NR_fallocate)(fd)(FALLOC_FL_KEEP_SIZE).wide(offset).wide(size).make());
}

long pread(int fd, void* bytes, std::size_t size, std::int64_t offset) noexcept {
    return call(__NR_pread64)(fd)(bytes)(static_cast<long>(size)).wide(offset).make();
}

long pwrite(int fd, const void* bytes, std::size_t size, std::int64_t offset) noexcept {
    return call(__NR_pwrite64)(fd)(bytes)(static_cast<long>(size)).wide(offset).make();
}

int sync_data(int fd) noexcept { return narrow(call(__NR_fdatasync)(fd).make()); }

int close(int fd) noexcept { return narrow(call(__NR_close)(fd).make()); }

int ignore_file_size_signal() noexcept {
    kernel_sigaction ignored{};
    ignored.handler = SIG_IGN;
    return narrow(
        call(__NR_rt_sigaction)(SIGXFSZ)(&ignored)(nullptr)(signal_set_size).make());
}

int hold_signals(void* held) noexcept {
    // The kernel leaves out what can never be blocked.
    signal_set all{};
    for (unsigned long& word : all.words) {
        word = ~0UL;
    }
    return narrow(
        call(__NR_rt_sigprocmask)(SIG_BLOCK)(&all)(held)(signal_set_size).make());
}

int release_signals(const void* held) noexcept {
    return narrow(
        call(__NR_rt_sigprocmask)(SIG_SETMASK)(held)(nullptr)(signal_set_size).make());
}

long write_parts(int fd, const text_part* parts, int count) noexcept {
    static_assert(sizeof(io_vector) == sizeof(text_part));
    io_vector vector[most_text_parts];
    if (count < 0 || count > most_text_parts) {
        return -EINVAL;
    }
    for (int i = 0; i < count; ++i) {
        vector[i] = {parts[i].data, parts[i].size};
    }
    return call(__NR_writev)(fd)(vector)(count).make();
}

int ask_terminal(int fd) noexcept {
    struct winsize size{};
    return narrow(call(__NR_ioctl)(fd)(TIOCGWINSZ)(&size).make());
}

int wait_writable(int fd) noexcept {
    poll_entry wanted{fd, POLLOUT, 0};
#ifdef __NR_poll
    return narrow(call(__NR_poll)(&wanted)(1)(-1).make());
#else
    // No timeout and no signal mask: wait as long as it takes.
    return narrow(call(__NR_ppoll)(&wanted)(1)(nullptr)(nullptr)(0).make());
#endif
}

} // namespace mvmodal::platform::sys
