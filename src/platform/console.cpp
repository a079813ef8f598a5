#include "platform/console.h"

#include <string_view>

#include "platform/byte_path_line.h"
#include "platform/output_line.h"

// The prints of console.h, for the forms whose standard output fills a line
// and writes it whole (output_line.h).

namespace mvmodal::platform {

namespace {

// The form's line, as print_escaped fills it: the tool's texts, and the
// runs of the path.
struct escaped_line {
    template <class char_type>
    void add(const char_type* data, std::size_t size) noexcept {
        output_line::add(data, size);
    }
    bool flush() noexcept { return output_line::end_line(); }
};

} // namespace

bool print(std::string_view text) noexcept {
    output_line::add(text.data(), text.size());
    return output_line::flush();
}

bool print(std::string_view head, const native_char* path,
           std::string_view tail) noexcept {
    output_line::add(head.data(), head.size());
    output_line::add(path, std::basic_string_view<native_char>(path).size());
    output_line::add(tail.data(), tail.size());
    return output_line::flush();
}

bool print_line(std::string_view head, const native_char* path,
                std::string_view tail) noexcept {
    escaped_line line;
    if (byte_path::needs_escape(path, head, output_line::path_syntax)) {
        return byte_path::print_escaped(line, head, path, tail);
    }
    line.add(head.data(), head.size());
    line.add(path, std::basic_string_view<native_char>(path).size());
    line.add(tail.data(), tail.size());
    return line.flush();
}

bool flush_lines() noexcept { return output_line::flush_lines(); }

} // namespace mvmodal::platform
