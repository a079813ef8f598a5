#include "stamp/image_stamp.h"

namespace mvmodal {

namespace {

using platform::file_access;
using platform::file_kind;
using platform::flush_result;
using platform::reserve_result;

using field_bytes = std::array<std::byte, code_field_size>;

// Writes the new field over the old one. Should the write stop partway, the
// old bytes go back where the new ones landed: the field holds the old code
// or the new one, never half of each.
stamp_status replace_field(file_access& file, std::uint64_t offset,
                           const field_bytes& old_field,
                           const field_bytes& new_field) noexcept {
    const std::size_t landed = file.write_at(offset, new_field);
    if (landed != new_field.size()) {
        if (landed > 0) {
            file.write_at(offset, std::span(old_field).first(landed));
        }
        return stamp_status::write_failed;
    }
    // A file system that cannot flush at all has still taken the bytes.
    if (file.flush() == flush_result::failed) {
        return stamp_status::write_failed;
    }
    return stamp_status::stamped;
}

stamp_status write_code_field(file_access& file, std::uint32_t code) noexcept {
    const auto shape = file.shape();
    if (!shape) {
        return stamp_status::write_failed;
    }
    // A FIFO, a terminal or a device has no end to count back from.
    if (shape->kind != file_kind::regular) {
        return stamp_status::open_failed;
    }
    // Too short to hold a trailer: writing would land before the file or
    // grow it.
    if (shape->size < trailer_size) {
        return stamp_status::too_short;
    }
    const std::uint64_t offset = shape->size - trailer_size;
    // Everything that can refuse the write is asked first, while nothing
    // has changed: a file-size limit would cut it off inside the field,
    // and a full file system would fail it at a hole.
    const auto limit = file.size_limit();
    if (!limit || offset + code_field_size > *limit) {
        return stamp_status::write_failed;
    }
    if (file.reserve(offset, code_field_size) == reserve_result::failed) {
        return stamp_status::write_failed;
    }
    field_bytes old_field;
    if (!file.read_at(offset, old_field)) {
        return stamp_status::write_failed;
    }
    if (!file.hold_signals()) {
        return stamp_status::write_failed;
    }
    const stamp_status status = replace_field(file, offset, old_field, code_field(code));
    file.release_signals();
    return status;
}

} // namespace

stamp_status stamp_image(file_access& file, const platform::native_char* path,
                         std::uint32_t code) noexcept {
    if (!file.names_regular_file(path) || !file.open(path)) {
        return stamp_status::open_failed;
    }
    const stamp_status status = write_code_field(file, code);
    const bool closed = file.close();
    if (status == stamp_status::stamped && !closed) {
        return stamp_status::write_failed;
    }
    return status;
}

} // namespace mvmodal
