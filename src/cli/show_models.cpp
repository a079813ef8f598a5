#include "cli/show_models.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "cli/model_table.h"
#include "platform/console.h"
#include "stamp/image_stamp.h"

namespace mvmodal {

namespace {

// What one image showed, the worst last: the run is as bad as its worst.
enum class shown { known, unknown, unreadable };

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

// An image that could not be read has had its error line already.
shown show_image(const platform::native_char* path) noexcept {
    const code_reading reading = read_model_code(path);
    if (reading.status != image_status::done) {
        return shown::unreadable;
    }
    return report_code(reading.code, path);
}

outcome outcome_of(shown worst) noexcept {
    switch (worst) {
    case shown::known:
        return outcome::done;
    case shown::unknown:
        return outcome::some_unknown;
    case shown::unreadable:
        break;
    }
    return outcome::failed;
}

} // namespace

outcome show_models(int argc, const platform::native_char* const* argv) noexcept {
    if (argc < 2) {
        return outcome::usage;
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
