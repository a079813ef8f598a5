#include "platform/file_access.h"

#include <linux/errno.h>

#include "platform/linux/sys.h"

namespace mvmodal::platform {

namespace {

constexpr std::uint64_t max_offset = INT64_MAX;

int fd_of(std::intptr_t handle) noexcept { return static_cast<int>(handle); }

// A file system without the call, or a kernel that refuses it, says so.
// (The C library's ENOTSUP is the kernel's EOPNOTSUPP.)
bool unsupported(int error) noexcept {
    return error == -EINVAL || error == -EOPNOTSUPP || error == -ENOSYS;
}

file_shape shape_of(const sys::file_info& info) noexcept {
    return {info.regular ? file_kind::regular : file_kind::other,
            static_cast<std::uint64_t>(info.size)};
}

int open_once(const char* path, open_mode mode) noexcept {
    return mode == open_mode::read_only ? sys::open_existing_read_only(path)
                                        : sys::open_existing(path);
}

int open_retrying(const char* path, open_mode mode) noexcept {
    int fd;
    do {
        fd = open_once(path, mode);
    } while (fd == -EINTR);
    return fd;
}

// /proc/self/fd/N, which opens the file behind descriptor N anew.
struct proc_fd_path {
    explicit proc_fd_path(int fd) noexcept {
        constexpr char prefix[] = "/proc/self/fd/";
        char* at = text;
        for (const char c : prefix) {
            if (c != '\0') {
                *at++ = c;
            }
        }
        char digits[12];
        int count = 0;
        auto value = static_cast<unsigned>(fd);
        do {
            digits[count++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value != 0);
        while (count > 0) {
            *at++ = digits[--count];
        }
        *at = '\0';
    }
    char text[32];
};

} // namespace

std::optional<file_shape> system_file::look(const native_char* path) noexcept {
    int fd;
    do {
        fd = sys::open_path(path);
    } while (fd == -EINTR);
    if (fd < 0) {
        return std::nullopt;
    }
    looked_ = fd;
    sys::file_info info{};
    if (sys::stat_fd(fd, info) != 0 || info.size < 0) {
        return std::nullopt;
    }
    looked_identity_[0] = info.device;
    looked_identity_[1] = info.inode;
    return shape_of(info);
}

bool system_file::open(const native_char* path, open_mode mode) noexcept {
    // Opening for writing may copy the file up on overlayfs, which a
    // file-size limit below its size would end with SIGXFSZ. Reading
    // copies nothing.
    if (mode == open_mode::read_write && sys::ignore_file_size_signal() != 0) {
        return false;
    }
    // The very file that was looked at, whatever the path names by now:
    // another process may have swapped a FIFO in under its name.
    proc_fd_path looked(fd_of(looked_));
    int fd = open_retrying(looked.text, mode);
    if (fd == -ENOENT) {
        // No /proc: the path once more, checked against the look below.
        fd = open_retrying(path, mode);
    }
    if (fd < 0) {
        return false;
    }
    handle_ = fd;
    return true;
}

std::optional<file_shape> system_file::shape() noexcept {
    sys::file_info info{};
    if (sys::stat_fd(fd_of(handle_), info) != 0 || info.size < 0) {
        return std::nullopt;
    }
    if (info.device != looked_identity_[0] || info.inode != looked_identity_[1]) {
        return file_shape{file_kind::other, 0};
    }
    return shape_of(info);
}

std::optional<std::uint64_t> system_file::size_limit() noexcept {
    std::uint64_t limit = 0;
    if (sys::file_size_limit(limit) != 0) {
        return std::nullopt;
    }
    return limit;
}

reserve_result system_file::reserve(std::uint64_t offset,
                                    std::uint64_t size) noexcept {
    if (offset > max_offset || size > max_offset - offset) {
        return reserve_result::failed;
    }
    int result;
    do {
        result = sys::reserve(fd_of(handle_), static_cast<std::int64_t>(offset),
                              static_cast<std::int64_t>(size));
    } while (result == -EINTR);
    if (result == 0) {
        return reserve_result::reserved;
    }
    return unsupported(result) ? reserve_result::unsupported
                               : reserve_result::failed;
}

bool system_file::read_at(std::uint64_t offset, std::span<std::byte> bytes) noexcept {
    while (!bytes.empty()) {
        if (offset > max_offset) {
            return false;
        }
        const long got = sys::pread(fd_of(handle_), bytes.data(), bytes.size(),
                                    static_cast<std::int64_t>(offset));
        if (got == -EINTR) {
            continue;
        }
        if (got <= 0) {
            return false;
        }
        const auto count = static_cast<std::size_t>(got);
        bytes = bytes.subspan(count);
        offset += count;
    }
    return true;
}

std::size_t system_file::write_at(std::uint64_t offset,
                                  std::span<const std::byte> bytes) noexcept {
    std::size_t landed = 0;
    while (landed < bytes.size()) {
        if (offset + landed > max_offset) {
            break;
        }
        const long written =
            sys::pwrite(fd_of(handle_), bytes.data() + landed, bytes.size() - landed,
                        static_cast<std::int64_t>(offset + landed));
        if (written == -EINTR) {
            continue;
        }
        if (written <= 0) {
            break;
        }
        landed += static_cast<std::size_t>(written);
    }
    return landed;
}

flush_result system_file::flush() noexcept {
    int result;
    do {
        result = sys::sync_data(fd_of(handle_));
    } while (result == -EINTR);
    if (result == 0) {
        return flush_result::flushed;
    }
    return unsupported(result) ? flush_result::unsupported : flush_result::failed;
}

bool system_file::close() noexcept {
    // Whatever close says, a descriptor is gone: it is never closed twice.
    bool closed = true;
    for (std::intptr_t* held : {&handle_, &looked_}) {
        if (*held >= 0) {
            closed = sys::close(fd_of(*held)) == 0 && closed;
            *held = -1;
        }
    }
    return closed;
}

bool system_file::hold_signals() noexcept {
    static_assert(sizeof held_signals_ >= sys::signal_mask_room);
    return sys::hold_signals(held_signals_) == 0;
}

void system_file::release_signals() noexcept {
    // Should the old mask not come back, the signals wait until the tool
    // exits a moment later: nothing to report.
    static_cast<void>(sys::release_signals(held_signals_));
}

} // namespace mvmodal::platform
