#include "cli/show_models.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "cli/model_table.h"
#include "platform/console.h"
#include "platform/file_access.h"
#include "stamp/image_stamp.h"

namespace mvmodal {

namespace {

// What one image showed, the worst last: the run is as bad as its worst.
enum class shown { known, unknown, unreadable };

// MVMODAL's own lines for an image it cannot open or that is too short,
// and one in their form for a read that fails.
struct error_line {
    read_status status;
    std::string_view head;
    std::string_view tail;
};

constexpr error_line error_lines[] = {
    {read_status::open_failed, "Error open image file ", "\n"},
    {read_status::too_short, "Error image file ", " is shorter than 8 bytes\n"},
    {read_status::read_failed, "Error read image file ", "\n"},
};

// Read where they lie: a copy on the stack would be made, in the DOS build,
// with a 16-bit string instruction.
constexpr char hex_digits[] = "0123456789ABCDEF";

// What follows the path on a line: at most ": unknown code 0x" and eight
// digits, and the line end.
class line_tail {
public:
    void add(std::string_view text) noexcept {
        for (const char c : text) {
            put(c);
        }
    }
    void add_hex(std::uint32_t value) noexcept {
        for (int shift = 28; shift >= 0; shift -= 4) {
            put(hex_digits[(value >> shift) & 0xFu]);
        }
    }
    std::string_view text() const noexcept { return {chars_, size_}; }

private:
    void put(char c) noexcept {
        if (size_ < sizeof chars_) {
            chars_[size_++] = c;
        }
    }

    char chars_[32];
    std::size_t size_ = 0;
};

shown report_error(read_status status, const platform::native_char* path) noexcept {
    for (const error_line& line : error_lines) {
        if (line.status == status) {
            platform::print(line.head, path, line.tail);
        }
    }
    return shown::unreadable;
}

shown report_code(model_code code, const platform::native_char* path) noexcept {
    const auto keyword = find_model_keyword(code);
    line_tail tail;
    tail.add(": ");
    if (keyword) {
        tail.add(*keyword);
    } else {
        tail.add("unknown code 0x");
        tail.add_hex(code);
    }
    tail.add("\n");
    platform::print("", path, tail.text());
    return keyword ? shown::known : shown::unknown;
}

shown show_image(const platform::native_char* path) noexcept {
    platform::system_file file;
    const code_reading reading = read_image_code(file, path);
    if (reading.status != read_status::read) {
        return report_error(reading.status, path);
    }
    return report_code(reading.code, path);
}

show_outcome outcome_of(shown worst) noexcept {
    switch (worst) {
    case shown::known:
        return show_outcome::all_known;
    case shown::unknown:
        return show_outcome::some_unknown;
    case shown::unreadable:
        break;
    }
    return show_outcome::some_unreadable;
}

} // namespace

show_outcome show_models(int argc, const platform::native_char* const* argv) noexcept {
    if (argc < 2) {
        return show_outcome::usage;
    }
    shown worst = shown::known;
    for (int i = 1; i < argc; ++i) {
        const shown image = show_image(argv[i]);
        if (image > worst) {
            worst = image;
        }
    }
    return outcome_of(worst);
}

} // namespace mvmodal
