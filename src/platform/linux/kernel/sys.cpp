// The system calls straight to the kernel, for the build that links no C
// library: each is one instruction away from the tool.

#include "platform/linux/sys.h"

#include <asm/stat.h>
#include <asm/unistd.h>
#include <linux/falloc.h>
#include <linux/fcntl.h>
#include <linux/poll.h>
#include <linux/resource.h>

#include "platform/linux/kernel/syscall.h"

namespace mvmodal::platform::sys {

namespace {

using kernel::system_call;

// The kernel's own forms, which the C library's headers would shadow.
constexpr unsigned file_type_mask = 0170000;
constexpr unsigned regular_type = 0100000;
constexpr int signal_file_size = 25; // SIGXFSZ
constexpr int block = 0;             // SIG_BLOCK
constexpr int set_mask = 2;          // SIG_SETMASK
constexpr long ignore = 1;           // SIG_IGN

using signal_set = unsigned long long;

struct kernel_sigaction {
    long handler;
    unsigned long flags;
    long restorer;
    signal_set mask;
};

struct io_vector {
    const void* base;
    std::size_t size;
};

struct poll_entry {
    int fd;
    short events;
    short revents;
};

long address(const void* pointer) noexcept { return reinterpret_cast<long>(pointer); }

int narrow(long result) noexcept { return static_cast<int>(result); }

int stat_at(int dir, const char* path, int flags, file_info& info) noexcept {
    struct stat st {};
    const long result =
        system_call(__NR_newfstatat, dir, address(path), address(&st), flags);
    if (result == 0) {
        info = {(st.st_mode & file_type_mask) == regular_type,
                static_cast<std::int64_t>(st.st_size),
                static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    }
    return narrow(result);
}

} // namespace

int open_path(const char* path) noexcept {
    return narrow(system_call(__NR_openat, AT_FDCWD, address(path), O_PATH | O_CLOEXEC));
}

int open_existing(const char* path) noexcept {
    return narrow(system_call(__NR_openat, AT_FDCWD, address(path),
                              O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
}

int open_existing_read_only(const char* path) noexcept {
    return narrow(system_call(__NR_openat, AT_FDCWD, address(path),
                              O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
}

int stat_fd(int fd, file_info& info) noexcept { return stat_at(fd, "", AT_EMPTY_PATH, info); }

int file_size_limit(std::uint64_t& limit) noexcept {
    rlimit64 current{};
    const long result =
        system_call(__NR_prlimit64, 0, RLIMIT_FSIZE, 0, address(&current));
    if (result == 0) {
        limit = current.rlim_cur;
    }
    return narrow(result);
}

int reserve(int fd, std::int64_t offset, std::int64_t size) noexcept {
    return narrow(system_call(__NR_fallocate, fd, FALLOC_FL_KEEP_SIZE, offset, size));
}

long pread(int fd, void* bytes, std::size_t size, std::int64_t offset) noexcept {
    return system_call(__NR_pread64, fd, address(bytes), static_cast<long>(size), offset);
}

long pwrite(int fd, const void* bytes, std::size_t size, std::int64_t offset) noexcept {
    return system_call(__NR_pwrite64, fd, address(bytes), static_cast<long>(size), offset);
}

int sync_data(int fd) noexcept { return narrow(system_call(__NR_fdatasync, fd)); }

int close(int fd) noexcept { return narrow(system_call(__NR_close, fd)); }

int ignore_file_size_signal() noexcept {
    const kernel_sigaction ignored{ignore, 0, 0, 0};
    return narrow(system_call(__NR_rt_sigaction, signal_file_size, address(&ignored), 0,
                              sizeof(signal_set)));
}

int hold_signals(void* held) noexcept {
    // The kernel leaves out what can never be blocked.
    const signal_set all = ~signal_set{0};
    return narrow(system_call(__NR_rt_sigprocmask, block, address(&all), address(held),
                              sizeof(signal_set)));
}

int release_signals(const void* held) noexcept {
    return narrow(system_call(__NR_rt_sigprocmask, set_mask, address(held), 0,
                              sizeof(signal_set)));
}

long write_parts(int fd, const text_part* parts, int count) noexcept {
    static_assert(sizeof(io_vector) == sizeof(text_part));
    io_vector vector[3];
    if (count < 0 || count > 3) {
        return -22; // EINVAL
    }
    for (int i = 0; i < count; ++i) {
        vector[i] = {parts[i].data, parts[i].size};
    }
    return system_call(__NR_writev, fd, address(vector), count);
}

int wait_writable(int fd) noexcept {
    poll_entry wanted{fd, POLLOUT, 0};
#ifdef __NR_poll
    return narrow(system_call(__NR_poll, address(&wanted), 1, -1));
#else
    return narrow(system_call(__NR_ppoll, address(&wanted), 1, 0, 0, 0));
#endif
}

} // namespace mvmodal::platform::sys
