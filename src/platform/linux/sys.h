#pragma once

#include <cstddef>
#include <cstdint>

// The system calls that the Linux file access and standard output make.
// Each gives its result, or a negative error number of <linux/errno.h>, as
// the kernel does: libc/ makes them through the C library, kernel/
// straight to the kernel. Tests put a fake in their place.

namespace mvmodal::platform::sys {

struct file_info {
    bool regular;
    std::int64_t size;
    // Which file it is: its device and inode numbers.
    std::uint64_t device;
    std::uint64_t inode;
};

struct text_part {
    const void* data;
    std::size_t size;
};

// The most parts one write_parts() takes: a text's head, the path and its
// tail.
inline constexpr int most_text_parts = 3;

// openat's "from the current folder".
inline constexpr int current_folder = -100;

// A descriptor of what the path names, following symbolic links as open
// does, that neither reads nor writes it: it opens no FIFO's end, starts
// no device and copies nothing up.
int open_path(const char* path) noexcept;
// Opens an existing file at path, from folder (or current_folder), for
// reading and writing or for reading alone, without becoming its
// controlling terminal. Unless it may wait, it never waits on the file
// either: not for a FIFO's other end, nor for another process to give up
// its lease.
int open_existing(int folder, const char* path, bool read_only, bool may_wait) noexcept;
// Which file system holds what the path names: statfs's f_type. Asked by
// path, it holds no descriptor.
int file_system_type(const char* path, std::uint32_t& type) noexcept;
int stat_fd(int fd, file_info& info) noexcept;
// The soft file-size limit, UINT64_MAX when there is none.
int file_size_limit(std::uint64_t& limit) noexcept;
// Allocates the range without changing the file's size.
int reserve(int fd, std::int64_t offset, std::int64_t size) noexcept;
long pread(int fd, void* bytes, std::size_t size, std::int64_t offset) noexcept;
long pwrite(int fd, const void* bytes, std::size_t size, std::int64_t offset) noexcept;
int sync_data(int fd) noexcept;
int close(int fd) noexcept;

// Room for the signal mask hold_signals() replaces: the kernel's, 8 bytes
// (16 on MIPS).
inline constexpr std::size_t signal_mask_room = 16;

// Ignores SIGXFSZ, so that writing past a file-size limit fails instead of
// killing the process.
int ignore_file_size_signal() noexcept;
// Blocks every signal that can be blocked, the C library's own included;
// keeps the mask it found in held.
int hold_signals(void* held) noexcept;
// Puts back the signal mask that hold_signals() kept in held.
int release_signals(const void* held) noexcept;

long write_parts(int fd, const text_part* parts, int count) noexcept;
// 0 when the descriptor is a terminal (it tells its window's size), else a
// negative error number (-ENOTTY).
int ask_terminal(int fd) noexcept;
// Waits until a descriptor left non-blocking can take more.
int wait_writable(int fd) noexcept;

} // namespace mvmodal::platform::sys
