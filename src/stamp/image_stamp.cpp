#include "stamp/image_stamp.h"

#include <optional>

namespace mvmodal {

namespace {

using platform::file_access;
using platform::file_kind;
using platform::flush_result;
using platform::reserve_result;

using field_bytes = std::array<std::byte, code_field_size>;

// Writes the new field over the old one. Should the write stop partway, the
// old bytes go back where the new ones landed: the field holds the old code
// or the new one, never half of each. Until then a signal or console event
// that would end the tool waits; once the field is whole it may end the
// tool even during the flush, which a dead network server or a slow FUSE
// one can keep from ever returning: the field then holds the new code,
// perhaps not yet on storage, and the caller sees what ended the tool.
image_status replace_field(file_access& file, std::uint64_t offset,
                           const field_bytes& old_field,
                           const field_bytes& new_field) noexcept {
    if (!file.hold_signals()) {
        return image_status::write_failed;
    }
    const std::size_t landed = file.write_at(offset, new_field);
    if (landed != new_field.size()) {
        if (landed > 0) {
            file.write_at(offset, std::span(old_field).first(landed));
        }
        file.release_signals();
        return image_status::write_failed;
    }
    file.release_signals();
    // A file system that cannot flush at all has still taken the bytes.
    if (file.flush() == flush_result::failed) {
        return image_status::write_failed;
    }
    return image_status::done;
}

// Why the image cannot take a code as it stands, or nothing when it can.
// Asked of the look, so that a refused image is never opened for writing,
// and again of the open file, which may have changed since.
std::optional<image_status> refusal(const platform::file_shape& shape,
                                    std::uint64_t limit) noexcept {
    // A FIFO, a terminal or a device has no end to count back from.
    if (shape.kind != file_kind::regular) {
        return image_status::open_failed;
    }
    // Too short to hold a trailer: writing would land before the file or
    // grow it.
    if (shape.size < trailer_size) {
        return image_status::too_short;
    }
    // A file-size limit would cut the write off inside the field.
    if (shape.size - trailer_size + code_field_size > limit) {
        return image_status::write_failed;
    }
    return std::nullopt;
}

image_status write_code_field(file_access& file, std::uint64_t limit,
                              std::uint32_t code) noexcept {
    const auto shape = file.shape();
    if (!shape) {
        return image_status::write_failed;
    }
    if (const auto refused = refusal(*shape, limit)) {
        return *refused;
    }
    const std::uint64_t offset = shape->size - trailer_size;
    // A full file system would fail the write at a hole: asked while
    // nothing has changed.
    if (file.reserve(offset, code_field_size) == reserve_result::failed) {
        return image_status::write_failed;
    }
    field_bytes old_field;
    if (!file.read_at(offset, old_field)) {
        return image_status::write_failed;
    }
    return replace_field(file, offset, old_field, code_field(code));
}

image_status stamp_looked_at(file_access& file, const platform::native_char* path,
                             std::uint32_t code) noexcept {
    const auto look = file.look(path);
    if (!look) {
        return image_status::open_failed;
    }
    const auto limit = file.size_limit();
    if (!limit) {
        return image_status::write_failed;
    }
    if (look->kind != file_kind::unknown) {
        if (const auto refused = refusal(*look, *limit)) {
            return *refused;
        }
    }
    if (!file.open(path, platform::open_mode::read_write)) {
        return image_status::open_failed;
    }
    return write_code_field(file, *limit, code);
}

} // namespace

image_status stamp_image(file_access& file, const platform::native_char* path,
                         std::uint32_t code) noexcept {
    const image_status status = stamp_looked_at(file, path, code);
    const bool closed = file.close();
    if (status == image_status::done && !closed) {
        return image_status::write_failed;
    }
    return status;
}

} // namespace mvmodal
