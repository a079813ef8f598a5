// The stamp and the read-back on the platform's own file access, and the
// error lines that both tools print for an image that failed.

#include <string_view>

#include "platform/console.h"
#include "platform/system_file.h"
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

// How the path stands in the line: MVMODAL's as typed, MVSHOW's kept to
// one line, as its other lines are.
enum class path_form { as_typed, one_line };

// Whether the line went out matters to neither tool: the image failed, and
// the status says so already.
void report(image_status status, const platform::native_char* path, path_form form) noexcept {
    for (const error_line& line : error_lines) {
        if (line.status != status) {
            continue;
        }
        if (form == path_form::as_typed) {
            platform::print(line.head, path, line.tail);
        } else {
            platform::print_line(line.head, path, line.tail);
        }
    }
}

} // namespace

image_status stamp_model_code(const platform::native_char* path,
                              std::uint32_t code) noexcept {
    platform::system_file file;
    const image_status status = stamp_image(file, path, code);
    report(status, path, path_form::as_typed);
    return status;
}

code_reading read_model_code(const platform::native_char* path) noexcept {
    platform::system_file file;
    const code_reading reading = read_image_code(file, path);
    report(reading.status, path, path_form::one_line);
    return reading;
}

} // namespace mvmodal
