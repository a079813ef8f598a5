#include <optional>

#include "stamp/image_stamp.h"

namespace mvmodal {

namespace {

using platform::file_access;
using platform::file_kind;

// Why the image has no code field to read, or nothing when it has one.
// Asked of the look, so that a FIFO or a device is never opened, and again
// of the open file, which may have changed since.
std::optional<image_status> refusal(const platform::file_shape& shape) noexcept {
    if (shape.kind != file_kind::regular) {
        return image_status::open_failed;
    }
    if (shape.size < trailer_size) {
        return image_status::too_short;
    }
    return std::nullopt;
}

code_reading read_code_field(file_access& file) noexcept {
    const auto shape = file.shape();
    if (!shape) {
        return {image_status::read_failed, 0};
    }
    if (const auto refused = refusal(*shape)) {
        return {*refused, 0};
    }
    std::array<std::byte, code_field_size> field;
    if (!file.read_at(shape->size - trailer_size, field)) {
        return {image_status::read_failed, 0};
    }
    return {image_status::done, code_of_field(field)};
}

code_reading read_looked_at(file_access& file, const platform::native_char* path) noexcept {
    const auto look = file.look(path);
    if (!look) {
        return {image_status::open_failed, 0};
    }
    if (look->kind != file_kind::unknown) {
        if (const auto refused = refusal(*look)) {
            return {*refused, 0};
        }
    }
    if (!file.open(path, platform::open_mode::read_only)) {
        return {image_status::open_failed, 0};
    }
    return read_code_field(file);
}

} // namespace

code_reading read_image_code(file_access& file, const platform::native_char* path) noexcept {
    const code_reading reading = read_looked_at(file, path);
    const bool closed = file.close();
    if (reading.status == image_status::done && !closed) {
        return {image_status::read_failed, 0};
    }
    return reading;
}

} // namespace mvmodal
