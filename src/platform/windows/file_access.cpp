#include "platform/file_access.h"

#include <cstdint>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace mvmodal::platform {

namespace {

HANDLE handle_of(std::intptr_t handle) noexcept {
    return reinterpret_cast<HANDLE>(handle);
}

OVERLAPPED at_offset(std::uint64_t offset) noexcept {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return at;
}

// A file system that has no flush at all answers that it cannot do it.
bool flush_unsupported(DWORD error) noexcept {
    return error == ERROR_INVALID_FUNCTION || error == ERROR_NOT_SUPPORTED;
}

} // namespace

// A device or pipe is told apart once it is open; Windows opens no FIFO
// that waits for a writer.
std::optional<file_shape> system_file::look(const native_char*) noexcept {
    return file_shape{file_kind::unknown, 0};
}

bool system_file::open(const native_char* path) noexcept {
    // Others may read or write it meanwhile, as on POSIX. A directory fails
    // here: it opens only with FILE_FLAG_BACKUP_SEMANTICS.
    const HANDLE file = CreateFileW(path, GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    handle_ = reinterpret_cast<std::intptr_t>(file);
    return true;
}

std::optional<file_shape> system_file::shape() noexcept {
    const HANDLE file = handle_of(handle_);
    SetLastError(NO_ERROR);
    const DWORD type = GetFileType(file);
    if (type == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR) {
        return std::nullopt;
    }
    // NUL, CON, COM1 and pipes are not files with an end.
    if (type != FILE_TYPE_DISK) {
        return file_shape{file_kind::other, 0};
    }
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file, &size) || size.QuadPart < 0) {
        return std::nullopt;
    }
    return file_shape{file_kind::regular, static_cast<std::uint64_t>(size.QuadPart)};
}

std::optional<std::uint64_t> system_file::size_limit() noexcept {
    return no_size_limit;
}

// Windows allocates what a write into a file needs before it copies a byte.
reserve_result system_file::reserve(std::uint64_t, std::uint64_t) noexcept {
    return reserve_result::unsupported;
}

bool system_file::read_at(std::uint64_t offset, std::span<std::byte> bytes) noexcept {
    while (!bytes.empty()) {
        OVERLAPPED at = at_offset(offset);
        DWORD got = 0;
        if (!ReadFile(handle_of(handle_), bytes.data(), static_cast<DWORD>(bytes.size()),
                      &got, &at) ||
            got == 0) {
            return false;
        }
        bytes = bytes.subspan(got);
        offset += got;
    }
    return true;
}

std::size_t system_file::write_at(std::uint64_t offset,
                                  std::span<const std::byte> bytes) noexcept {
    std::size_t landed = 0;
    while (landed < bytes.size()) {
        OVERLAPPED at = at_offset(offset + landed);
        DWORD written = 0;
        if (!WriteFile(handle_of(handle_), bytes.data() + landed,
                       static_cast<DWORD>(bytes.size() - landed), &written, &at) ||
            written == 0) {
            break;
        }
        landed += written;
    }
    return landed;
}

flush_result system_file::flush() noexcept {
    if (FlushFileBuffers(handle_of(handle_))) {
        return flush_result::flushed;
    }
    return flush_unsupported(GetLastError()) ? flush_result::unsupported
                                             : flush_result::failed;
}

bool system_file::close() noexcept {
    if (handle_ == -1) {
        return true;
    }
    const HANDLE file = handle_of(handle_);
    handle_ = -1;
    return CloseHandle(file) != 0;
}

// A console event ends the process from a thread of its own, and only once
// the write or flush under way has returned: there is nothing to hold.
bool system_file::hold_signals() noexcept { return true; }

void system_file::release_signals() noexcept {}

} // namespace mvmodal::platform
