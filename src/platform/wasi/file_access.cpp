#include "platform/wasi/system_file.h"

#include <cstdint>
#include <span>
#include <string_view>

#include "platform/transfer.h"
#include "platform/wasi/preopen.h"
#include "platform/wasi/strings.h"
#include "platform/wasi/wasi.h"

namespace mvmodal::platform {

namespace {

using namespace wasi;

// The preopens are numbered from 3 on, one after another, and the first
// number that is not one ends them. A name no longer than this is read; a
// longer one is longer than any path the tool is given.
inline constexpr fd first_preopen = 3;
constexpr std::size_t name_room = 131072;
char preopen_name[name_room];

// A path made absolute by its text: room for a path as long as an argument
// may be, and a folder's on top.
char absolute[name_room + 8192];

// The environment, read once; empty when it cannot be had.
std::span<char* const> environment() noexcept {
    static bool read = false;
    static std::span<char* const> entries;
    if (!read) {
        read = true;
        entries = wasi::read_strings(mvmodal_wasi_environ_sizes_get, mvmodal_wasi_environ_get);
    }
    return entries;
}

// The folder the tool runs in, as the runtime tells it (PWD); empty when
// it does not.
std::string_view working_folder() noexcept {
    constexpr std::string_view name = "PWD=";
    std::string_view folder;
    for (const char* entry : environment()) {
        const std::string_view text(entry);
        if (text.size() >= name.size() && std::string_view(text.data(), name.size()) == name) {
            folder = std::string_view(text.data() + name.size(), text.size() - name.size());
        }
    }
    return folder;
}

// The path made absolute: as the launcher told it, or by its text.
std::optional<std::string_view> absolute_path(const char* path) noexcept {
    static std::size_t next_told = 0;
    const wasi::told_path said = wasi::told(environment(), path, next_told);
    if (said.told) {
        if (said.real.empty() || said.real[0] != '/') {
            return std::nullopt;
        }
        return said.real;
    }
    const auto size = wasi::resolve(working_folder(), path, absolute);
    if (!size) {
        return std::nullopt;
    }
    return std::string_view(absolute, *size);
}

// A path under a preopened folder: the folder and the path relative to it.
struct located {
    fd folder;
    std::string_view relative;
};

std::optional<located> locate(const char* path) noexcept {
    const auto found = absolute_path(path);
    if (!found) {
        return std::nullopt;
    }
    const std::string_view typed = *found;
    std::optional<located> best;
    std::size_t best_length = 0;
    for (fd folder = first_preopen;; ++folder) {
        prestat stat{};
        if (mvmodal_wasi_fd_prestat_get(folder, &stat) != success) {
            break;
        }
        if (stat.type != preopen_type_dir || stat.name_length > name_room ||
            stat.name_length > typed.size() + 1 ||
            mvmodal_wasi_fd_prestat_dir_name(folder, preopen_name, stat.name_length) !=
                success) {
            continue;
        }
        // Some runtimes count a final NUL in the name.
        std::string_view name(preopen_name, stat.name_length);
        if (name.ends_with('\0')) {
            name.remove_suffix(1);
        }
        const auto rest = wasi::inside(name, typed);
        if (rest && (!best || name.size() > best_length)) {
            const std::string_view relative(typed.data() + *rest, typed.size() - *rest);
            best = located{folder, relative.empty() ? std::string_view(".") : relative};
            best_length = name.size();
        }
    }
    return best;
}

bool retry(error result) noexcept { return result == interrupted; }

// A step of a read or a write that moved count bytes, or did not.
transfer::step_result step_of(error result, std::size_t count) noexcept {
    if (retry(result)) {
        return transfer::again;
    }
    return result == success ? transfer::moved(count) : transfer::failed;
}

// A read or a write of bytes at offset, by the runtime's call for it.
template <class part_type, class byte_type, class call_type>
std::size_t move_at(fd file, std::uint64_t offset, std::span<byte_type> bytes,
                    call_type call) noexcept {
    return transfer::move_all(bytes.size(), [&](std::size_t done) noexcept {
        const part_type part{bytes.data() + done, bytes.size() - done};
        std::size_t count = 0;
        const error result = call(file, &part, 1, offset + done, &count);
        return step_of(result, count);
    });
}

bool unsupported(error result) noexcept {
    return result == not_supported || result == no_system_call || result == invalid;
}

file_shape shape_of(const filestat& stat) noexcept {
    return {stat.filetype == filetype_regular_file ? file_kind::regular : file_kind::other,
            stat.size};
}

} // namespace

std::optional<file_shape> system_file::look(const native_char* path) noexcept {
    const auto where = locate(path);
    if (!where) {
        return std::nullopt;
    }
    filestat stat{};
    error result;
    do {
        result = mvmodal_wasi_path_filestat_get(where->folder, lookup_symlink_follow,
                                                where->relative.data(),
                                                where->relative.size(), &stat);
    } while (retry(result));
    if (result != success) {
        return std::nullopt;
    }
    looked_folder_ = static_cast<std::intptr_t>(where->folder);
    looked_device_ = stat.device;
    looked_inode_ = stat.inode;
    return shape_of(stat);
}

bool system_file::open(const native_char* path, open_mode mode) noexcept {
    // Through the folder the look went through.
    const auto where = locate(path);
    if (!where || static_cast<std::intptr_t>(where->folder) != looked_folder_) {
        return false;
    }
    // What the steps after the open call on, and nothing more: the reads
    // and writes at an offset need seeking as well.
    std::uint64_t rights = right_fd_read | right_fd_seek | right_fd_filestat_get;
    if (mode == open_mode::read_write) {
        rights |= right_fd_write | right_fd_datasync;
    }
    // Neither created nor truncated (no open flags). Non-blocking, so that
    // a FIFO swapped in since the look does not hold the tool up: shape()
    // then tells it from the file looked at.
    fd file = 0;
    error result;
    do {
        result = mvmodal_wasi_path_open(where->folder, lookup_symlink_follow,
                                        where->relative.data(), where->relative.size(),
                                        0, rights, 0, fdflag_nonblock, &file);
    } while (retry(result));
    if (result != success) {
        return false;
    }
    handle_ = static_cast<std::intptr_t>(file);
    return true;
}

std::optional<file_shape> system_file::shape() noexcept {
    filestat stat{};
    if (mvmodal_wasi_fd_filestat_get(static_cast<fd>(handle_), &stat) != success) {
        return std::nullopt;
    }
    if (stat.device != looked_device_ || stat.inode != looked_inode_) {
        return file_shape{file_kind::other, 0};
    }
    return shape_of(stat);
}

// Preview 1 tells no file-size limit; node's own process may have one,
// which would end it with SIGXFSZ.
std::optional<std::uint64_t> system_file::size_limit() noexcept { return no_size_limit; }

// fd_allocate promises storage, but node's runtime only grows a file that
// is shorter than the range: for a range inside the file it reserves
// nothing, so the tool does not ask.
reserve_result system_file::reserve(std::uint64_t, std::uint64_t) noexcept {
    return reserve_result::unsupported;
}

bool system_file::read_at(std::uint64_t offset, std::span<std::byte> bytes) noexcept {
    return move_at<iovec>(static_cast<fd>(handle_), offset, bytes,
                          mvmodal_wasi_fd_pread) == bytes.size();
}

std::size_t system_file::write_at(std::uint64_t offset,
                                  std::span<const std::byte> bytes) noexcept {
    return move_at<ciovec>(static_cast<fd>(handle_), offset, bytes,
                           mvmodal_wasi_fd_pwrite);
}

flush_result system_file::flush() noexcept {
    error result;
    do {
        result = mvmodal_wasi_fd_datasync(static_cast<fd>(handle_));
    } while (retry(result));
    if (result == success) {
        return flush_result::flushed;
    }
    return unsupported(result) ? flush_result::unsupported : flush_result::failed;
}

// The look holds no descriptor of its own: only the open file is let go.
bool system_file::close() noexcept {
    looked_folder_ = -1;
    bool closed = true;
    if (handle_ >= 0) {
        closed = mvmodal_wasi_fd_close(static_cast<fd>(handle_)) == success;
        handle_ = -1;
    }
    return closed;
}

// Preview 1 has no signals to hold: the runtime's process takes them.
bool system_file::hold_signals() noexcept { return true; }

void system_file::release_signals() noexcept {}

} // namespace mvmodal::platform
