// The stamp and the read-back on the platform's own file access, and the
// error lines that both tools print for an image that failed.

#include <string_view>

#include "platform/console.h"
#include "platform/file_access.h"
#include "stamp/image_stamp.h"

namespace mvmodal {

namespace {

struct error_line {
    image_status status;
    std::string_view head;
    std::string_view tail;
};

constexpr error_line error_lines[] = {
    {image_status::open_failed, "Error open image file ", "\n"},
    {image_status::too_short, "Error image file ", " is shorter than 8 bytes\n"},
    {image_status::write_failed, "Error write image file ", "\n"},
    {image_status::read_failed, "Error read image file ", "\n"},
};

void report(image_status status, const platform::native_char* path) noexcept {
    for (const error_line& line : error_lines) {
        if (line.status == status) {
            platform::print(line.head, path, line.tail);
        }
    }
}

} // namespace

image_status stamp_model_code(const platform::native_char* path,
                              std::uint32_t code) noexcept {
    platform::system_file file;
    const image_status status = stamp_image(file, path, code);
    report(status, path);
    return status;
}

code_reading read_model_code(const platform::native_char* path) noexcept {
    platform::system_file file;
    const code_reading reading = read_image_code(file, path);
    report(reading.status, path);
    return reading;
}

} // namespace mvmodal
