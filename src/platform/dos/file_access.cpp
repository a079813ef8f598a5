#include "platform/dos/system_file.h"

#include "platform/dos/int21.h"
#include "platform/dos/short_path.h"
#include "platform/transfer.h"

namespace mvmodal::platform {

namespace {

using dos::int21;
using dos::registers;

// DOS answers 68h on a version without it with "invalid function".
constexpr std::uint16_t invalid_function = 1;

// DOS file positions are 32 bits wide.
constexpr std::uint64_t max_position = UINT32_MAX;

// DOSBox takes the position of 4200h as signed: one of 2 GiB or more fails
// on the host, and DOSBox goes to the end of the file instead and answers
// with that position, as if it had moved. A move of less than 2 GiB from
// where the file is (4201h) lands where it is sent, so a far position is
// reached in steps, and each step must answer with the position it was
// sent to.
constexpr std::uint32_t max_step = INT32_MAX;

constexpr std::uint16_t seek_from_start = 0x4200;
constexpr std::uint16_t seek_from_here = 0x4201;

// Read and write, or read alone, in compatibility mode; neither open
// creates a file. A file with the read-only attribute opens only to read.
constexpr std::uint16_t read_write = 0x0002;
constexpr std::uint16_t read_only = 0x0000;
// MS-DOS 7.1 opens a file of 2 GiB or more on FAT32 only with this flag of
// 6C00h; other DOSes take no notice of it.
constexpr std::uint16_t extended_size = 0x1000;
// 6C00h's action: open the file if it exists, fail if it does not.
constexpr std::uint16_t open_existing = 0x0001;

// 4300h gives a file's attributes in CX. DOS refuses to open a read-only
// file for writing, but DOSBox's FAT drives do not, nor its 3Dh: the tool
// asks first.
constexpr std::uint16_t get_attributes = 0x4300;
constexpr std::uint16_t read_only_attribute = 0x0001;

bool is_read_only(const native_char* path) noexcept {
    registers r{get_attributes, 0, 0, dos::offset_of(path)};
    return !int21(r) || (r.cx & read_only_attribute) != 0;
}

// IOCTL 4400h tells a device from a file: bit 7 of the device information
// word is set for a device and clear for a file on a drive.
constexpr bool names_device(std::uint16_t device_information) noexcept {
    return (device_information & 0x0080u) != 0;
}

std::uint16_t handle_of(std::intptr_t handle) noexcept {
    return static_cast<std::uint16_t>(handle);
}

std::uint32_t position_of(const registers& r) noexcept {
    return static_cast<std::uint32_t>(r.dx) << 16 | r.ax;
}

constexpr std::uint32_t step_to(std::uint32_t from, std::uint32_t to) noexcept {
    return to - from < max_step ? to - from : max_step;
}

bool move(std::uint16_t handle, std::uint16_t function, std::uint32_t distance,
          std::uint32_t destination) noexcept {
    registers r{function, handle, static_cast<std::uint16_t>(distance >> 16),
                static_cast<std::uint16_t>(distance)};
    return int21(r) && position_of(r) == destination;
}

bool seek_to(std::uint16_t handle, std::uint64_t offset) noexcept {
    if (offset > max_position) {
        return false;
    }
    const auto target = static_cast<std::uint32_t>(offset);
    std::uint32_t at = step_to(0, target);
    if (!move(handle, seek_from_start, at, at)) {
        return false;
    }
    while (at != target) {
        const std::uint32_t step = step_to(at, target);
        at += step;
        if (!move(handle, seek_from_here, step, at)) {
            return false;
        }
    }
    return true;
}

// The end of a file of 4 GiB or more is beyond every 32-bit position, and
// DOSBox gives it modulo 4 GiB: a size holds only when nothing is there to
// read.
bool ends_at(std::uint16_t handle, std::uint32_t size) noexcept {
    if (!seek_to(handle, size)) {
        return false;
    }
    std::byte beyond;
    registers r{0x3F00, handle, 1, dos::offset_of(&beyond)};
    return int21(r) && r.ax == 0;
}

// 6Ch came with DOS 4.0. An older DOS answers it with AL = 0 and the carry
// flag as it was, which looks like a handle, so its version decides. 30h
// cannot fail, and leaves the carry flag as it was too: only AL counts.
bool has_extended_open() noexcept {
    registers r{0x3000, 0, 0, 0};
    static_cast<void>(int21(r));
    return (r.ax & 0xFFu) >= 4;
}

constexpr std::uint16_t access_for(open_mode mode) noexcept {
    return mode == open_mode::read_only ? read_only : read_write;
}

bool open_extended(const native_char* path, std::uint16_t access, registers& r) noexcept {
    r = {0x6C00, static_cast<std::uint16_t>(access | extended_size), 0, open_existing};
    return int21(r, dos::offset_of(path));
}

bool open_compatible(const native_char* path, std::uint16_t access, registers& r) noexcept {
    r = {static_cast<std::uint16_t>(0x3D00 | access), 0, 0, dos::offset_of(path)};
    return int21(r);
}

bool open_file(const native_char* path, std::uint16_t access, registers& r) noexcept {
    return has_extended_open() ? open_extended(path, access, r)
                               : open_compatible(path, access, r);
}

// A read (3Fh) or a write (40h) of bytes at offset, each step from a seek
// of its own. Never a write of 0 bytes: 40h takes that for a truncation.
template <class byte_type>
std::size_t move_at(std::uint16_t function, std::uint16_t handle, std::uint64_t offset,
                    std::span<byte_type> bytes) noexcept {
    return transfer::move_all(bytes.size(), [&](std::size_t done) noexcept {
        if (!seek_to(handle, offset + done)) {
            return transfer::failed;
        }
        registers r{function, handle, static_cast<std::uint16_t>(bytes.size() - done),
                    dos::offset_of(bytes.data() + done)};
        return int21(r) ? transfer::moved(r.ax) : transfer::failed;
    });
}

bool read_fully(std::uint16_t handle, std::uint64_t offset, std::span<std::byte> bytes) noexcept {
    return move_at(0x3F00, handle, offset, bytes) == bytes.size();
}

// What the last write put where, for close() to read back. A stamp writes
// one field of 4 bytes; of a longer write, the first bytes are kept.
struct write_record {
    const native_char* path;
    std::uint64_t offset;
    std::size_t size;
    std::byte bytes[8];
};
write_record last_write;

// DOSBox answers a write, the commit and the close with success when its
// host has no room for the bytes (a full disk, with the field in a hole),
// and drops them. A fresh open of the file reads what the disk holds.
bool reads_back_as_written() noexcept {
    if (last_write.size == 0) {
        return true;
    }
    registers r;
    if (!open_file(last_write.path, read_only, r)) {
        return false;
    }
    const std::uint16_t handle = r.ax;
    std::byte back[sizeof last_write.bytes];
    const std::span<std::byte> field(back, last_write.size);
    bool same = read_fully(handle, last_write.offset, field);
    for (std::size_t i = 0; same && i < field.size(); ++i) {
        same = field[i] == last_write.bytes[i];
    }
    registers close{0x3E00, handle, 0, 0};
    return int21(close) && same;
}

// The Ctrl-Break vector as it was before hold_signals.
dos::far_address saved_break;

// What find-first (4Eh) leaves in the disk transfer area: the attributes
// of the file it found, at this offset.
constexpr std::size_t found_attributes = 0x15;
constexpr std::size_t transfer_area_size = 43;
// Found as well as plain files: hidden and system files, and folders, to
// be refused as what they are. A read-only file always is.
constexpr std::uint16_t find_attributes = 0x0002 | 0x0004 | 0x0010;
constexpr std::uint8_t folder_attribute = 0x10;
constexpr std::uint8_t device_attribute = 0x40;

// The attributes of path's directory entry, through a transfer area of the
// tool's own: DOS's own, at 80h of the program's segment, holds the command
// tail, and goes back in place afterwards. Nothing when there is no entry.
std::optional<std::uint8_t> entry_attributes(const native_char* path) noexcept {
    std::uint8_t area[transfer_area_size];
    registers get{0x2F00, 0, 0, 0};
    static_cast<void>(int21(get));
    registers set{0x1A00, 0, 0, dos::offset_of(area)};
    static_cast<void>(int21(set));
    registers find{0x4E00, 0, find_attributes, dos::offset_of(path)};
    const bool found = int21(find);
    registers back{0x1A00, 0, 0, get.bx};
    static_cast<void>(int21(back));
    if (!found) {
        return std::nullopt;
    }
    return area[found_attributes];
}

// NUL, CON, PRN and AUX open as if they were files: the device information
// tells. The size holds only where the end is where it says (ends_at).
std::optional<file_shape> shape_of(std::uint16_t handle) noexcept {
    registers info{0x4400, handle, 0, 0};
    if (!int21(info)) {
        return std::nullopt;
    }
    if (names_device(info.dx)) {
        return file_shape{file_kind::other, 0};
    }
    registers end{0x4202, handle, 0, 0};
    if (!int21(end)) {
        return std::nullopt;
    }
    const std::uint32_t size = position_of(end);
    if (!ends_at(handle, size)) {
        return std::nullopt;
    }
    return file_shape{file_kind::regular, size};
}

} // namespace

// Looked at before anything opens the file for writing, which on a drive
// that is a host's overlay copies it up: the directory entry first, then
// the file opened to read alone, which copies nothing, for its size (the
// entry's is modulo 4 GiB under DOSBox). A path that is not 8.3 would open
// the file its cut names, and a wildcard the first file it matches: neither
// is looked up. DOS has no FIFOs; a device has no entry, or one that says
// so. Where the read-only open cannot tell, shape() does, once the file is
// open.
std::optional<file_shape> system_file::look(const native_char* path) noexcept {
    if (!dos::is_short_path(path) || dos::has_wildcard(path)) {
        return std::nullopt;
    }
    const auto attributes = entry_attributes(path);
    if (!attributes) {
        return std::nullopt;
    }
    if ((*attributes & (folder_attribute | device_attribute)) != 0) {
        return file_shape{file_kind::other, 0};
    }
    registers r;
    if (!open_file(path, read_only, r)) {
        return file_shape{file_kind::unknown, 0};
    }
    const auto shape = shape_of(r.ax);
    registers close{0x3E00, r.ax, 0, 0};
    static_cast<void>(int21(close));
    return shape ? *shape : file_shape{file_kind::unknown, 0};
}

bool system_file::open(const native_char* path, open_mode mode) noexcept {
    if (mode == open_mode::read_write && is_read_only(path)) {
        return false;
    }
    registers r;
    if (!open_file(path, access_for(mode), r)) {
        return false;
    }
    handle_ = r.ax;
    last_write.path = path;
    last_write.size = 0;
    return true;
}

std::optional<file_shape> system_file::shape() noexcept {
    return shape_of(handle_of(handle_));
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
    return read_fully(handle_of(handle_), offset, bytes);
}

std::size_t system_file::write_at(std::uint64_t offset,
                                  std::span<const std::byte> bytes) noexcept {
    const std::size_t landed = move_at(0x4000, handle_of(handle_), offset, bytes);
    last_write.offset = offset;
    last_write.size = landed < sizeof last_write.bytes ? landed : sizeof last_write.bytes;
    for (std::size_t i = 0; i < last_write.size; ++i) {
        last_write.bytes[i] = bytes[i];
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

// Once the file is closed, what was written is read back through a fresh
// open: a write that never reached the disk fails here, whatever DOS
// answered to the write, the commit and the close. Not before: under
// DOSBox a fresh open sees a write only once the file is closed, committed
// or not.
bool system_file::close() noexcept {
    if (handle_ < 0) {
        return true;
    }
    registers r{0x3E00, handle_of(handle_), 0, 0};
    handle_ = -1;
    const bool closed = int21(r);
    const bool landed = reads_back_as_written();
    last_write.size = 0;
    return closed && landed;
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
