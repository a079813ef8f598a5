// The system calls through the C library, for Linux alone (O_PATH,
// fallocate, statfs's PROC_SUPER_MAGIC and the kernel's own signal mask are
// Linux's): the dev build, and the builds that check the tool with
// sanitizers.

#include "platform/linux/sys.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace mvmodal::platform::sys {

namespace {

static_assert(sizeof(off_t) == 8, "a 32-bit off_t cannot reach past 2 GiB");
static_assert(sizeof(time_t) == 8, "a 32-bit time_t fails stat on a file dated after 2038");

long result_of(long value) noexcept { return value < 0 ? -errno : value; }
int result_of(int value) noexcept { return value < 0 ? -errno : value; }

file_info info_of(const struct stat& st) noexcept {
    return {S_ISREG(st.st_mode), static_cast<std::int64_t>(st.st_size),
            static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

// The kernel's signal mask, which the C library's sigprocmask would not
// let the tool fill: it keeps back the signals it uses for its threads,
// and those still end the process.
constexpr std::size_t kernel_mask_size = (_NSIG - 1) / 8;
static_assert(kernel_mask_size <= signal_mask_room);

} // namespace

int open_path(const char* path) noexcept {
    return result_of(::open(path, O_PATH | O_CLOEXEC));
}

int open_existing(int folder, const char* path, bool read_only, bool may_wait) noexcept {
    static_assert(current_folder == AT_FDCWD);
    const int access = read_only ? O_RDONLY : O_RDWR;
    const int waiting = may_wait ? 0 : O_NONBLOCK;
    return result_of(::openat(folder, path, access | waiting | O_NOCTTY | O_CLOEXEC));
}

int file_system_type(const char* path, std::uint32_t& type) noexcept {
    struct statfs st {};
    const int result = result_of(::statfs(path, &st));
    if (result == 0) {
        type = static_cast<std::uint32_t>(st.f_type);
    }
    return result;
}

int stat_fd(int fd, file_info& info) noexcept {
    struct stat st {};
    const int result = result_of(::fstat(fd, &st));
    if (result == 0) {
        info = info_of(st);
    }
    return result;
}

int file_size_limit(std::uint64_t& limit) noexcept {
    rlimit current{};
    const int result = result_of(getrlimit(RLIMIT_FSIZE, &current));
    if (result == 0) {
        limit = current.rlim_cur == RLIM_INFINITY
                    ? UINT64_MAX
                    : static_cast<std::uint64_t>(current.rlim_cur);
    }
    return result;
}

int reserve(int fd, std::int64_t offset, std::int64_t size) noexcept {
#ifdef FALLOC_FL_KEEP_SIZE
    return result_of(::fallocate(fd, FALLOC_FL_KEEP_SIZE, offset, size));
#else
    static_cast<void>(fd);
    static_cast<void>(offset);
    static_cast<void>(size);
    return -ENOSYS;
#endif
}

long pread(int fd, void* bytes, std::size_t size, std::int64_t offset) noexcept {
    return result_of(::pread(fd, bytes, size, offset));
}

long pwrite(int fd, const void* bytes, std::size_t size, std::int64_t offset) noexcept {
    return result_of(::pwrite(fd, bytes, size, offset));
}

int sync_data(int fd) noexcept {
#if defined(_POSIX_SYNCHRONIZED_IO) && _POSIX_SYNCHRONIZED_IO > 0
    return result_of(fdatasync(fd));
#else
    return result_of(fsync(fd));
#endif
}

int close(int fd) noexcept { return result_of(::close(fd)); }

int ignore_file_size_signal() noexcept {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    return result_of(sigaction(SIGXFSZ, &ignore, nullptr));
}

int hold_signals(void* held) noexcept {
    unsigned char all[kernel_mask_size];
    std::memset(all, 0xFF, sizeof all);
    return result_of(static_cast<int>(
        syscall(SYS_rt_sigprocmask, SIG_BLOCK, all, held, kernel_mask_size)));
}

int release_signals(const void* held) noexcept {
    return result_of(static_cast<int>(
        syscall(SYS_rt_sigprocmask, SIG_SETMASK, held, nullptr, kernel_mask_size)));
}

long write_parts(int fd, const text_part* parts, int count) noexcept {
    iovec vector[most_text_parts];
    if (count < 0 || count > most_text_parts) {
        return -EINVAL;
    }
    for (int i = 0; i < count; ++i) {
        vector[i] = {const_cast<void*>(parts[i].data), parts[i].size};
    }
    return result_of(static_cast<long>(writev(fd, vector, count)));
}

int ask_terminal(int fd) noexcept {
    winsize size{};
    return result_of(ioctl(fd, TIOCGWINSZ, &size));
}

int wait_writable(int fd) noexcept {
    pollfd wanted{fd, POLLOUT, 0};
    return result_of(poll(&wanted, 1, -1));
}

} // namespace mvmodal::platform::sys
