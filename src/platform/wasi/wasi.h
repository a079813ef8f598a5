#pragma once

// The calls of WASI preview 1 that the tool makes, imported by name from
// the runtime: nothing else is linked under it. Each returns 0 or an error
// number of WASI's own (not the host's); the layouts are those of the
// wasm32 ABI, checked below.

#include <cstddef>
#include <cstdint>

namespace mvmodal::platform::wasi {

using fd = std::uint32_t;
using error = std::uint16_t;

inline constexpr error success = 0;
inline constexpr error would_block = 6;         // EAGAIN
inline constexpr error bad_descriptor = 8;  // EBADF
inline constexpr error interrupted = 27;    // EINTR
inline constexpr error invalid = 28;        // EINVAL
inline constexpr error no_system_call = 52; // ENOSYS
inline constexpr error not_supported = 58;  // ENOTSUP

inline constexpr std::uint8_t filetype_character_device = 2;
inline constexpr std::uint8_t filetype_regular_file = 4;
inline constexpr std::uint8_t preopen_type_dir = 0;
inline constexpr std::uint32_t lookup_symlink_follow = 1;
inline constexpr std::uint16_t fdflag_nonblock = 1 << 2;
inline constexpr std::uint8_t eventtype_fd_write = 2;

inline constexpr std::uint64_t right_fd_datasync = 1 << 0;
inline constexpr std::uint64_t right_fd_read = 1 << 1;
inline constexpr std::uint64_t right_fd_seek = 1 << 2;
inline constexpr std::uint64_t right_fd_write = 1 << 6;
inline constexpr std::uint64_t right_fd_filestat_get = 1 << 21;

struct ciovec {
    const void* data;
    std::size_t size;
};

struct iovec {
    void* data;
    std::size_t size;
};

struct filestat {
    std::uint64_t device;
    std::uint64_t inode;
    std::uint8_t filetype;
    // Where wasm32 puts it, on a host whose 64-bit integers align to 4 too.
    alignas(8) std::uint64_t link_count;
    std::uint64_t size;
    std::uint64_t access_time;
    std::uint64_t modification_time;
    std::uint64_t change_time;
};
static_assert(sizeof(filestat) == 64 && offsetof(filestat, size) == 32);

struct prestat {
    std::uint8_t type;
    std::uint32_t name_length;
};
static_assert(sizeof(prestat) == 8);

// A wait for fd to take a write, and what came of it.
struct subscription {
    std::uint64_t user_data;
    std::uint8_t type;
    std::uint8_t padding[7];
    fd descriptor;
    std::uint8_t room[28];
};
static_assert(sizeof(subscription) == 48 && offsetof(subscription, descriptor) == 16);

struct event {
    std::uint64_t user_data;
    error result;
    std::uint8_t type;
    std::uint8_t room[20];
};
static_assert(sizeof(event) == 32);

// Imported from the runtime by name on WebAssembly; elsewhere (the unit
// tests, on the host) ordinary functions, which a fake defines.
#ifdef __wasm__
#define MVMODAL_WASI_IMPORT(name) \
    __attribute__((import_module("wasi_snapshot_preview1"), import_name(#name)))
#else
#define MVMODAL_WASI_IMPORT(name)
#endif

extern "C" {
MVMODAL_WASI_IMPORT(args_sizes_get)
error mvmodal_wasi_args_sizes_get(std::size_t* count, std::size_t* bytes) noexcept;
MVMODAL_WASI_IMPORT(args_get)
error mvmodal_wasi_args_get(char** pointers, char* bytes) noexcept;
MVMODAL_WASI_IMPORT(environ_sizes_get)
error mvmodal_wasi_environ_sizes_get(std::size_t* count, std::size_t* bytes) noexcept;
MVMODAL_WASI_IMPORT(environ_get)
error mvmodal_wasi_environ_get(char** pointers, char* bytes) noexcept;
MVMODAL_WASI_IMPORT(fd_prestat_get)
error mvmodal_wasi_fd_prestat_get(fd dir, prestat* out) noexcept;
MVMODAL_WASI_IMPORT(fd_prestat_dir_name)
error mvmodal_wasi_fd_prestat_dir_name(fd dir, char* name, std::size_t size) noexcept;
MVMODAL_WASI_IMPORT(path_filestat_get)
error mvmodal_wasi_path_filestat_get(fd dir, std::uint32_t lookup, const char* path,
                                     std::size_t path_size, filestat* out) noexcept;
MVMODAL_WASI_IMPORT(path_open)
error mvmodal_wasi_path_open(fd dir, std::uint32_t lookup, const char* path,
                             std::size_t path_size, std::uint16_t open_flags,
                             std::uint64_t rights, std::uint64_t inherited_rights,
                             std::uint16_t fd_flags, fd* out) noexcept;
MVMODAL_WASI_IMPORT(fd_filestat_get)
error mvmodal_wasi_fd_filestat_get(fd file, filestat* out) noexcept;
MVMODAL_WASI_IMPORT(fd_pread)
error mvmodal_wasi_fd_pread(fd file, const iovec* parts, std::size_t count,
                            std::uint64_t offset, std::size_t* got) noexcept;
MVMODAL_WASI_IMPORT(fd_pwrite)
error mvmodal_wasi_fd_pwrite(fd file, const ciovec* parts, std::size_t count,
                             std::uint64_t offset, std::size_t* written) noexcept;
MVMODAL_WASI_IMPORT(fd_datasync)
error mvmodal_wasi_fd_datasync(fd file) noexcept;
MVMODAL_WASI_IMPORT(fd_close)
error mvmodal_wasi_fd_close(fd file) noexcept;
MVMODAL_WASI_IMPORT(fd_write)
error mvmodal_wasi_fd_write(fd file, const ciovec* parts, std::size_t count,
                            std::size_t* written) noexcept;
MVMODAL_WASI_IMPORT(poll_oneoff)
error mvmodal_wasi_poll_oneoff(const subscription* in, event* out, std::size_t count,
                               std::size_t* events) noexcept;
[[noreturn]] MVMODAL_WASI_IMPORT(proc_exit) void mvmodal_wasi_proc_exit(std::uint32_t status) noexcept;
}

#undef MVMODAL_WASI_IMPORT

// size bytes of memory of the tool's own, for as long as it runs, or
// nullptr when there is no more: on WebAssembly the memory grown by as many
// pages, which nothing else uses. What the runtime hands over (the
// arguments, the environment) is as large as the launcher made it.
void* room(std::size_t size) noexcept;

} // namespace mvmodal::platform::wasi
