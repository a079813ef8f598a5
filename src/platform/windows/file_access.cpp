#include "platform/windows/system_file.h"

#include <cstdint>
#include <string_view>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "platform/transfer.h"
#include "platform/windows/handle_shape.h"
#include "platform/windows/path_kind.h"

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

// A read or a write of bytes at offset, by ReadFile or WriteFile. Windows
// has no "try again" for a file: each step moves something or fails.
template <class byte_type, class call_type>
std::size_t move_at(HANDLE file, std::uint64_t offset, std::span<byte_type> bytes,
                    call_type call) noexcept {
    return transfer::move_all(bytes.size(), [&](std::size_t done) noexcept {
        OVERLAPPED at = at_offset(offset + done);
        DWORD count = 0;
        if (!call(file, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &count,
                  &at)) {
            return transfer::failed;
        }
        return transfer::moved(count);
    });
}

// A file with the read-only attribute, or on read-only media, opens for
// reading alone.
DWORD access_for(open_mode mode) noexcept {
    return mode == open_mode::read_only ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
}

// The read-only attribute says "do not write" to everyone, administrators
// too, and Windows refuses the open for writing. Wine keeps the attribute as
// the Unix permissions, which root passes: it opens such a file for writing.
// Asked of the look, so that such a file is not even opened for writing,
// and again of the open handle, the file that would be written; a handle
// that cannot tell is refused too.
bool is_read_only(HANDLE file) noexcept {
    BY_HANDLE_FILE_INFORMATION information;
    return !GetFileInformationByHandle(file, &information) ||
           (information.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
}

// A file system that has no flush at all answers that it cannot do it.
bool flush_unsupported(DWORD error) noexcept {
    return error == ERROR_INVALID_FUNCTION || error == ERROR_NOT_SUPPORTED;
}

// The longest path Windows opens, with its terminator.
constexpr DWORD full_path_capacity = 32768;

// Static: the path is resolved once per run, and this much belongs in no
// stack frame.
wchar_t full_path_units[full_path_capacity];

// The path as CreateFileW will resolve it. For most paths that is what
// GetFullPathNameW answers, by the same rules: a reserved device name comes
// back in the \\.\ namespace, in any folder. Nothing when it cannot be
// resolved or is longer than anything Windows opens.
std::optional<std::wstring_view> path_as_opened(const wchar_t* path) noexcept {
    if (windows::opens_as_typed(path)) {
        return std::wstring_view(path);
    }
    const DWORD size =
        GetFullPathNameW(path, full_path_capacity, full_path_units, nullptr);
    if (size == 0 || size >= full_path_capacity) {
        return std::nullopt;
    }
    return std::wstring_view(full_path_units, size);
}

// A file on a volume has a name there. A volume or a disk opened whole has
// none, and the query fails; the root folder's is "\".
bool has_file_name(HANDLE file) noexcept {
    // Room for a short name; a longer one does not fit, and is a name too.
    constexpr std::size_t room_size = sizeof(FILE_NAME_INFO) + 16 * sizeof(wchar_t);
    alignas(FILE_NAME_INFO) unsigned char room[room_size];
    auto* const name = reinterpret_cast<FILE_NAME_INFO*>(room);
    if (!GetFileInformationByHandleEx(file, FileNameInfo, name, sizeof room)) {
        return GetLastError() == ERROR_MORE_DATA;
    }
    const std::wstring_view text(name->FileName, name->FileNameLength / sizeof(wchar_t));
    return !text.empty() && text != L"\\";
}

} // namespace

namespace windows {

std::optional<file_shape> shape_of(void* handle) noexcept {
    const HANDLE file = handle;
    SetLastError(NO_ERROR);
    const DWORD type = GetFileType(file);
    if (type == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR) {
        return std::nullopt;
    }
    // NUL, CON, COM1 and pipes are not files with an end; nor is a volume
    // or a disk opened whole, though Windows calls it a disk as it does a
    // file.
    if (type != FILE_TYPE_DISK || !has_file_name(file)) {
        return file_shape{file_kind::other, 0};
    }
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file, &size) || size.QuadPart < 0) {
        return std::nullopt;
    }
    return file_shape{file_kind::regular, static_cast<std::uint64_t>(size.QuadPart)};
}

} // namespace windows

// Asked of the path before the open: opening a port, a pipe, a volume or a
// disk is already an act, and opening a file for writing copies it up on an
// overlay (wine's drives are the host's folders). Windows opens no FIFO that
// waits for a writer. The size and the attributes, read without opening the
// file, let a short or read-only image be refused unopened; where they
// cannot be had, or a reparse point gives its own rather than its target's,
// shape() tells once the file is open.
std::optional<file_shape> system_file::look(const native_char* path) noexcept {
    const auto opened = path_as_opened(path);
    if (!opened || !windows::names_file_on_file_system(*opened)) {
        return std::nullopt;
    }
    looked_read_only_ = false;
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path, GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        return file_shape{file_kind::unknown, 0};
    }
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return file_shape{file_kind::other, 0};
    }
    looked_read_only_ = (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
    return file_shape{file_kind::regular,
                      static_cast<std::uint64_t>(data.nFileSizeHigh) << 32 | data.nFileSizeLow};
}

bool system_file::open(const native_char* path, open_mode mode) noexcept {
    if (mode == open_mode::read_write && looked_read_only_) {
        return false;
    }
    // Others may read or write it meanwhile, as on POSIX. A directory fails
    // here: it opens only with FILE_FLAG_BACKUP_SEMANTICS.
    const HANDLE file = CreateFileW(path, access_for(mode),
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    if (mode == open_mode::read_write && is_read_only(file)) {
        CloseHandle(file);
        return false;
    }
    handle_ = reinterpret_cast<std::intptr_t>(file);
    return true;
}

// Checked again on the open handle, in case a path got past the first
// check (a link to a device, say).
std::optional<file_shape> system_file::shape() noexcept {
    return windows::shape_of(handle_of(handle_));
}

std::optional<std::uint64_t> system_file::size_limit() noexcept {
    return no_size_limit;
}

// Windows allocates what a write into a file needs before it copies a byte.
reserve_result system_file::reserve(std::uint64_t, std::uint64_t) noexcept {
    return reserve_result::unsupported;
}

bool system_file::read_at(std::uint64_t offset, std::span<std::byte> bytes) noexcept {
    return move_at(handle_of(handle_), offset, bytes, ReadFile) == bytes.size();
}

std::size_t system_file::write_at(std::uint64_t offset,
                                  std::span<const std::byte> bytes) noexcept {
    return move_at(handle_of(handle_), offset, bytes, WriteFile);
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
