#include "stamp/image_stamp.h"

#include <optional>

namespace mvmodal {

namespace {

using platform::file_access;
using platform::file_kind;
using platform::flush_result;
using platform::open_mode;
using platform::reserve_result;

using field_bytes = std::array<std::byte, code_field_size>;

// What to do with the code field once the image is open and checked: write
// a code into it, or read the one it holds. The mode is the routine's
// template argument, so that the read-back's routine holds no write at
// all: a build that drops what no call reaches (WASI's) then leaves the
// write and the flush out of MVSHOW.
template <open_mode mode>
struct field_use {
    static constexpr bool writes = mode == open_mode::read_write;
    // How a step after the open failed: the stamp's write or the
    // read-back's read.
    static constexpr image_status failed =
        writes ? image_status::write_failed : image_status::read_failed;
    std::uint32_t code; // the code to write, when writing
};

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

// Why the image cannot be used as it stands, or nothing when it can. Asked
// of the look, so that a refused image is never opened (for writing, or at
// all when it is a FIFO or a device), and again of the open file, which may
// have changed since.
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

// The field of the open file: written, the old bytes read first so that a
// write that stops partway can be undone, or read.
template <open_mode mode>
code_reading use_open_field(file_access& file, std::uint64_t limit,
                            const field_use<mode>& use) noexcept {
    const auto shape = file.shape();
    if (!shape) {
        return {use.failed, 0};
    }
    if (const auto refused = refusal(*shape, limit)) {
        return {*refused, 0};
    }
    const std::uint64_t offset = shape->size - trailer_size;
    // A full file system would fail the write at a hole: asked while
    // nothing has changed.
    if constexpr (field_use<mode>::writes) {
        if (file.reserve(offset, code_field_size) == reserve_result::failed) {
            return {image_status::write_failed, 0};
        }
    }
    field_bytes field;
    if (!file.read_at(offset, field)) {
        return {use.failed, 0};
    }
    if constexpr (!field_use<mode>::writes) {
        return {image_status::done, code_of_field(field)};
    } else {
        return {replace_field(file, offset, field, code_field(use.code)), use.code};
    }
}

template <open_mode mode>
code_reading use_looked_at(file_access& file, const platform::native_char* path,
                           const field_use<mode>& use) noexcept {
    const auto look = file.look(path);
    if (!look) {
        return {image_status::open_failed, 0};
    }
    // Only a write can be cut off by a file-size limit.
    std::uint64_t limit = platform::no_size_limit;
    if constexpr (field_use<mode>::writes) {
        const auto asked = file.size_limit();
        if (!asked) {
            return {image_status::write_failed, 0};
        }
        limit = *asked;
    }
    if (look->kind != file_kind::unknown) {
        if (const auto refused = refusal(*look, limit)) {
            return {*refused, 0};
        }
    }
    if (!file.open(path, mode)) {
        return {image_status::open_failed, 0};
    }
    return use_open_field(file, limit, use);
}

// The one way to an image's code field, for the stamp and the read-back
// alike: look, refuse what cannot be an image, open, check again, use the
// field, close.
template <open_mode mode>
code_reading use_code_field(file_access& file, const platform::native_char* path,
                            const field_use<mode>& use) noexcept {
    code_reading result = use_looked_at(file, path, use);
    const bool closed = file.close();
    if (result.status == image_status::done && !closed) {
        result = {use.failed, 0};
    }
    if (result.status != image_status::done) {
        result.code = 0;
    }
    return result;
}

} // namespace

image_status stamp_image(file_access& file, const platform::native_char* path,
                         std::uint32_t code) noexcept {
    return use_code_field(file, path, field_use<open_mode::read_write>{code}).status;
}

code_reading read_image_code(file_access& file, const platform::native_char* path) noexcept {
    return use_code_field(file, path, field_use<open_mode::read_only>{0});
}

} // namespace mvmodal
