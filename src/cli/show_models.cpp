#include "cli/show_models.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "cli/model_table.h"
#include "cli/usage.h"
#include "platform/console.h"
#include "stamp/image_stamp.h"

namespace mvmodal {

namespace {

// What one image showed, the worst last: the run is as bad as its worst. A
// line that could not be written counts as an image that could not be read:
// what the caller got is not the answer.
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
    if (!platform::print_line("", path, tail.text())) {
        return shown::unreadable;
    }
    return keyword ? shown::known : shown::unknown;
}

// An image that could not be read has had its error line already: whether
// that went out or not, the run ends in 1.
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

// Whether the argument is the word, in ASCII, on any platform's characters.
bool is(const platform::native_char* argument, std::string_view word) noexcept {
    for (const char c : word) {
        if (*argument != static_cast<unsigned char>(c)) {
            return false;
        }
        ++argument;
    }
    return *argument == 0;
}

// What the options before "--" ask for: the first that is not an image
// decides. A lone "-" is an image: MVSHOW reads no standard input.
enum class asked { images, help, version, unknown_option };

asked options_of(int argc, const platform::native_char* const* argv) noexcept {
    for (int i = 1; i < argc && !is(argv[i], "--"); ++i) {
        if (is(argv[i], "--help")) {
            return asked::help;
        }
        if (is(argv[i], "--version")) {
            return asked::version;
        }
        if (argv[i][0] == '-' && argv[i][1] != 0) {
            return asked::unknown_option;
        }
    }
    return asked::images;
}

// A text asked for was printed; a failure to print it is the run's.
outcome printed(bool whole, outcome then) noexcept { return whole ? then : outcome::failed; }

} // namespace

// Everything an image's read calls, inlined here where the build can: each
// return after a system call through a frame entered before it costs more
// than the call's own work.
[[gnu::flatten]] outcome show_models(int argc, const platform::native_char* const* argv) noexcept {
    switch (options_of(argc, argv)) {
    case asked::help:
        return printed(print_show_usage(), outcome::done);
    case asked::version:
        return printed(print_show_version(), outcome::done);
    case asked::unknown_option:
        return printed(print_show_usage(), outcome::usage);
    case asked::images:
        break;
    }
    shown worst = shown::known;
    bool any = false;
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        if (options && is(argv[i], "--")) {
            options = false;
            continue;
        }
        any = true;
        const shown image = show_image(argv[i]);
        if (image > worst) {
            worst = image;
        }
    }
    if (!any) {
        return printed(print_show_usage(), outcome::usage);
    }
    // The lines still gathered are lines like the others: one that does
    // not go out fails the run as well.
    if (!platform::flush_lines()) {
        worst = shown::unreadable;
    }
    return outcome_of(worst);
}

} // namespace mvmodal
