#include "platform/file_access.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <limits>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace mvmodal::platform {

namespace {

constexpr std::uint64_t max_offset =
    static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());

int fd_of(std::intptr_t handle) noexcept { return static_cast<int>(handle); }

// Past a file-size limit the kernel raises SIGXFSZ, whose default kills the
// process; ignored, the write fails with EFBIG and is reported instead.
bool ignore_file_size_signal() noexcept {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    return sigaction(SIGXFSZ, &ignore, nullptr) == 0;
}

int sync_data(int fd) noexcept {
#if defined(_POSIX_SYNCHRONIZED_IO) && _POSIX_SYNCHRONIZED_IO > 0
    return fdatasync(fd);
#else
    return fsync(fd);
#endif
}

bool sync_unsupported(int error) noexcept {
    return error == EINVAL || error == ENOTSUP || error == EOPNOTSUPP;
}

} // namespace

bool system_file::open(const native_char* path) noexcept {
    // O_NONBLOCK: a FIFO or a device must not hold the tool; O_NOCTTY: a
    // terminal named by mistake must not become ours.
    int fd;
    do {
        fd = ::open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        return false;
    }
    handle_ = fd;
    return true;
}

std::optional<file_shape> system_file::shape() noexcept {
    struct stat st {};
    if (fstat(fd_of(handle_), &st) != 0 || st.st_size < 0) {
        return std::nullopt;
    }
    return file_shape{S_ISREG(st.st_mode) ? file_kind::regular
                                          : file_kind::other,
                      static_cast<std::uint64_t>(st.st_size)};
}

bool system_file::write_at(std::uint64_t offset,
                           std::span<const std::byte> bytes) noexcept {
    if (!ignore_file_size_signal()) {
        return false;
    }
    while (!bytes.empty()) {
        if (offset > max_offset) {
            return false;
        }
        const ssize_t written = pwrite(fd_of(handle_), bytes.data(),
                                       bytes.size(), static_cast<off_t>(offset));
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        const auto count = static_cast<std::size_t>(written);
        bytes = bytes.subspan(count);
        offset += count;
    }
    return true;
}

flush_result system_file::flush() noexcept {
    int result;
    do {
        result = sync_data(fd_of(handle_));
    } while (result != 0 && errno == EINTR);
    if (result == 0) {
        return flush_result::flushed;
    }
    return sync_unsupported(errno) ? flush_result::unsupported
                                   : flush_result::failed;
}

bool system_file::close() noexcept {
    // Whatever close says, the descriptor is gone: it is never closed twice.
    const int fd = fd_of(handle_);
    handle_ = -1;
    return ::close(fd) == 0;
}

} // namespace mvmodal::platform
