#include "platform/file_access.h"

#include "platform/dos/device_info.h"
#include "platform/dos/int21.h"

namespace mvmodal::platform {

namespace {

using dos::int21;
using dos::registers;

// DOS answers 68h on a version without it with "invalid function".
constexpr std::uint16_t invalid_function = 1;

// DOS file positions are 32 bits wide.
constexpr std::uint64_t max_position = UINT32_MAX;

std::uint16_t handle_of(std::intptr_t handle) noexcept {
    return static_cast<std::uint16_t>(handle);
}

bool seek_to(std::uint16_t handle, std::uint64_t offset) noexcept {
    if (offset > max_position) {
        return false;
    }
    const auto position = static_cast<std::uint32_t>(offset);
    registers r{0x4200, handle, static_cast<std::uint16_t>(position >> 16),
                static_cast<std::uint16_t>(position)};
    return int21(r);
}

// The Ctrl-Break vector as it was before hold_signals.
dos::far_address saved_break;

} // namespace

// DOS has no FIFOs, and it tells a device from a file only once it is
// open: shape() does.
std::optional<file_shape> system_file::look(const native_char*) noexcept {
    return file_shape{file_kind::unknown, 0};
}

bool system_file::open(const native_char* path) noexcept {
    // Read and write, in compatibility mode; 3Dh never creates a file.
    registers r{0x3D02, 0, 0, dos::offset_of(path)};
    if (!int21(r)) {
        return false;
    }
    handle_ = r.ax;
    return true;
}

std::optional<file_shape> system_file::shape() noexcept {
    registers info{0x4400, handle_of(handle_), 0, 0};
    if (!int21(info)) {
        return std::nullopt;
    }
    if (dos::names_device(info.dx)) {
        return file_shape{file_kind::other, 0};
    }
    registers end{0x4202, handle_of(handle_), 0, 0};
    if (!int21(end)) {
        return std::nullopt;
    }
    const std::uint32_t size = static_cast<std::uint32_t>(end.dx) << 16 | end.ax;
    return file_shape{file_kind::regular, size};
}

std::optional<std::uint64_t> system_file::size_limit() noexcept {
    return no_size_limit;
}

// DOS allocates a file's clusters as a write reaches them; there is no
// call to do it beforehand.
reserve_result system_file::reserve(std::uint64_t, std::uint64_t) noexcept {
    return reserve_result::unsupported;
}

bool system_file::read_at(std::uint64_t offset, std::span<std::byte> bytes) noexcept {
    const std::uint16_t handle = handle_of(handle_);
    while (!bytes.empty()) {
        if (!seek_to(handle, offset)) {
            return false;
        }
        registers r{0x3F00, handle, static_cast<std::uint16_t>(bytes.size()),
                    dos::offset_of(bytes.data())};
        if (!int21(r) || r.ax == 0 || r.ax > bytes.size()) {
            return false;
        }
        bytes = bytes.subspan(r.ax);
        offset += r.ax;
    }
    return true;
}

std::size_t system_file::write_at(std::uint64_t offset,
                                  std::span<const std::byte> bytes) noexcept {
    const std::uint16_t handle = handle_of(handle_);
    std::size_t landed = 0;
    // Never a write of 0 bytes: 40h takes that for a truncation.
    while (landed < bytes.size()) {
        if (!seek_to(handle, offset + landed)) {
            break;
        }
        registers r{0x4000, handle, static_cast<std::uint16_t>(bytes.size() - landed),
                    dos::offset_of(bytes.data() + landed)};
        if (!int21(r) || r.ax == 0 || r.ax > bytes.size() - landed) {
            break;
        }
        landed += r.ax;
    }
    return landed;
}

flush_result system_file::flush() noexcept {
    registers r{0x6800, handle_of(handle_), 0, 0};
    if (int21(r)) {
        return flush_result::flushed;
    }
    return r.ax == invalid_function ? flush_result::unsupported : flush_result::failed;
}

bool system_file::close() noexcept {
    if (handle_ < 0) {
        return true;
    }
    registers r{0x3E00, handle_of(handle_), 0, 0};
    handle_ = -1;
    return int21(r);
}

// Ctrl-Break would end the program between the write and the commit: while
// held, it lands on a handler that lets DOS carry on.
bool system_file::hold_signals() noexcept {
    saved_break = dos::interrupt_vector(dos::break_vector);
    dos::set_interrupt_vector(dos::break_vector,
                              dos::own_handler(dos::mvmodal_dos_ignore_break));
    return true;
}

void system_file::release_signals() noexcept {
    dos::set_interrupt_vector(dos::break_vector, saved_break);
}

} // namespace mvmodal::platform
