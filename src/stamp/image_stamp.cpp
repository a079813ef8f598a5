#include "stamp/image_stamp.h"

namespace mvmodal {

namespace {

using platform::file_access;
using platform::file_kind;
using platform::flush_result;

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
    if (!file.write_at(shape->size - trailer_size, code_field(code))) {
        return stamp_status::write_failed;
    }
    // A file system that cannot flush at all has still taken the bytes.
    if (file.flush() == flush_result::failed) {
        return stamp_status::write_failed;
    }
    return stamp_status::stamped;
}

} // namespace

stamp_status stamp_image(file_access& file, const platform::native_char* path,
                         std::uint32_t code) noexcept {
    if (!file.open(path)) {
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
