#include "platform/linux/system_file.h"

#include <cstddef>
#include <iterator>
#include <limits>
#include <linux/errno.h>
#include <linux/magic.h>

#include "platform/linux/sys.h"
#include "platform/linux/transfer.h"

namespace mvmodal::platform {

namespace {

using linux_calls::move_all;
using linux_calls::retrying;

constexpr std::uint64_t max_offset = INT64_MAX;
// What reopen_looked_at() answers when /proc cannot reopen the file: not an
// error number.
constexpr int no_proc = std::numeric_limits<int>::min();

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

// A look at the open file; a size the kernel cannot give as an offset
// leaves nothing to go on either.
bool look_at(int fd, sys::file_info& info) noexcept {
    return retrying([&] { return sys::stat_fd(fd, info); }) == 0 && info.size >= 0;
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
        // By subtraction: where the compiler deems this path cold, a
        // division by 10 becomes a call of the compiler's runtime, which a
        // build with no C library does not link (32-bit Arm).
        static constexpr unsigned powers[] = {1'000'000'000u, 100'000'000u, 10'000'000u,
                                              1'000'000u,     100'000u,     10'000u,
                                              1'000u,         100u,         10u,
                                              1u};
        auto value = static_cast<unsigned>(fd);
        std::size_t place = 0;
        while (place + 1 < std::size(powers) && powers[place] > value) {
            ++place;
        }
        for (; place < std::size(powers); ++place) {
            char digit = '0';
            while (value >= powers[place]) {
                value -= powers[place];
                ++digit;
            }
            *at++ = digit;
        }
        *at = '\0';
    }
    char text[32];
};

// Only a /proc that is procfs can reopen a descriptor: in a chroot, /proc
// may be a folder of the user's, whose self/fd/N are symbolic links to
// anything at all. Asked by path, so that the reopen needs no descriptor
// but its own, and once a run.
bool proc_is_procfs() noexcept {
    if (run_proc == proc_kind::unasked) {
        std::uint32_t type = 0;
        const int asked = retrying([&] { return sys::file_system_type("/proc", type); });
        run_proc = asked == 0 && type == PROC_SUPER_MAGIC ? proc_kind::procfs
                                                          : proc_kind::unusable;
    }
    return run_proc == proc_kind::procfs;
}

// The very file that descriptor looked holds, opened anew through /proc,
// whatever its path names by now: another process may have swapped a FIFO
// in under its name. A /proc that is not procfs, or that is mounted
// nosymfollow and so follows no link, is as good as none.
int reopen_looked_at(int looked, bool read_only, bool may_wait) noexcept {
    if (!proc_is_procfs()) {
        return no_proc;
    }
    const proc_fd_path link(looked);
    const int fd = retrying([&] {
        return sys::open_existing(sys::current_folder, link.text, read_only, may_wait);
    });
    return fd == -ENOENT || fd == -ELOOP ? no_proc : fd;
}

} // namespace

std::optional<file_shape> system_file::look(const native_char* path) noexcept {
    const int fd = retrying([&] { return sys::open_path(path); });
    if (fd < 0) {
        return std::nullopt;
    }
    looked_ = fd;
    sys::file_info info{};
    if (!look_at(fd, info)) {
        return std::nullopt;
    }
    looked_device_ = info.device;
    looked_inode_ = info.inode;
    looked_size_ = static_cast<std::uint64_t>(info.size);
    looked_regular_ = info.regular;
    return shape_of(info);
}

bool system_file::open(const native_char* path, open_mode mode) noexcept {
    // Opening for writing may copy the file up on overlayfs, which a
    // file-size limit below its size would end with SIGXFSZ. Reading
    // copies nothing.
    if (mode == open_mode::read_write && sys::ignore_file_size_signal() != 0) {
        return false;
    }
    const bool read_only = mode == open_mode::read_only;
    // The regular file looked at opens as any other opener would open it,
    // waiting for a lease to be given up (an NFS or SMB server holds one
    // for a client's delegation): it can be nothing that blocks.
    int fd = reopen_looked_at(fd_of(looked_), read_only, looked_regular_);
    reopened_for_reading_ = read_only && fd >= 0;
    if (fd == no_proc) {
        // The path once more, checked against the look (shape()): by now
        // it may name a FIFO, which must not be waited on.
        fd = retrying([&] {
            return sys::open_existing(sys::current_folder, path, read_only, false);
        });
    }
    if (fd < 0) {
        return false;
    }
    handle_ = fd;
    return true;
}

std::optional<file_shape> system_file::shape() noexcept {
    // Reopened through /proc, the file is the one looked at, whose kind
    // cannot change, and its size is the look's of a moment ago: as good
    // as one asked now, which the file could change a moment after. A
    // stamp asks again all the same: its open may have waited for a
    // lease's holder to write back, and the field goes where the size
    // says.
    if (reopened_for_reading_) {
        return file_shape{looked_regular_ ? file_kind::regular : file_kind::other,
                          looked_size_};
    }
    sys::file_info info{};
    if (!look_at(fd_of(handle_), info)) {
        return std::nullopt;
    }
    if (info.device != looked_device_ || info.inode != looked_inode_) {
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
    const int result = retrying([&] {
        return sys::reserve(fd_of(handle_), static_cast<std::int64_t>(offset),
                            static_cast<std::int64_t>(size));
    });
    if (result == 0) {
        return reserve_result::reserved;
    }
    return unsupported(result) ? reserve_result::unsupported
                               : reserve_result::failed;
}

bool system_file::read_at(std::uint64_t offset, std::span<std::byte> bytes) noexcept {
    const std::size_t got = move_all(bytes.size(), [&](std::size_t done) noexcept -> long {
        if (offset + done > max_offset) {
            return -EFBIG;
        }
        return sys::pread(fd_of(handle_), bytes.data() + done, bytes.size() - done,
                          static_cast<std::int64_t>(offset + done));
    });
    return got == bytes.size();
}

std::size_t system_file::write_at(std::uint64_t offset,
                                  std::span<const std::byte> bytes) noexcept {
    return move_all(bytes.size(), [&](std::size_t done) noexcept -> long {
        if (offset + done > max_offset) {
            return -EFBIG;
        }
        return sys::pwrite(fd_of(handle_), bytes.data() + done, bytes.size() - done,
                           static_cast<std::int64_t>(offset + done));
    });
}

flush_result system_file::flush() noexcept {
    const int result = retrying([&] { return sys::sync_data(fd_of(handle_)); });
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
    reopened_for_reading_ = false;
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
