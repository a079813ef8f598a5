#include <string_view>

#include "platform/console.h"
#include "platform/file_access.h"
#include "stamp/image_stamp.h"

namespace mvmodal {

namespace {

struct error_line {
    stamp_status status;
    std::string_view head;
    std::string_view tail;
};

constexpr error_line error_lines[] = {
    {stamp_status::open_failed, "Error open image file ", "\n"},
    {stamp_status::too_short, "Error image file ", " is shorter than 8 bytes\n"},
    {stamp_status::write_failed, "Error write image file ", "\n"},
};

void report(stamp_status status, const platform::native_char* path) noexcept {
    for (const error_line& line : error_lines) {
        if (line.status == status) {
            platform::print(line.head, path, line.tail);
        }
    }
}

} // namespace

stamp_status stamp_model_code(const platform::native_char* path,
                              std::uint32_t code) noexcept {
    platform::system_file file;
    const stamp_status status = stamp_image(file, path, code);
    report(status, path);
    return status;
}

} // namespace mvmodal
