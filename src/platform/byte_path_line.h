#pragma once

#include <cstddef>
#include <string_view>

// print_line() for the forms whose paths are bytes and whose folders are
// separated by '/' (Linux, WASI): a path that holds a backslash or a line
// end is written with \\, \n and \r in their place, on a line that begins
// with a backslash, as the checksum tools do. Each form brings its own
// gathering of whole lines and its own write.

namespace mvmodal::platform::byte_path {

// How a byte of a path is written on a line kept to one line, or nothing
// when it stands as it is.
constexpr const char* escape_of(char c) noexcept {
    switch (c) {
    case '\\':
        return "\\\\";
    case '\n':
        return "\\n";
    case '\r':
        return "\\r";
    default:
        return nullptr;
    }
}

// Whether the path needs the escaped form.
constexpr bool needs_escape(const char* path) noexcept {
    for (; *path != '\0'; ++path) {
        if (escape_of(*path) != nullptr) {
            return true;
        }
    }
    return false;
}

// Adds head, the path and tail to lines (platform/whole_lines.h) as one
// line, the path escaped if it needs it, the leading backslash first.
template <class lines_type>
void add_line(lines_type& lines, std::string_view head, const char* path,
              std::string_view tail) noexcept {
    const bool escaped = needs_escape(path);
    if (escaped) {
        lines.add("\\", 1);
    }
    lines.add(head);
    const char* plain = path;
    const char* c = path;
    for (; *c != '\0'; ++c) {
        if (const char* escape = escaped ? escape_of(*c) : nullptr) {
            lines.add(plain, static_cast<std::size_t>(c - plain));
            lines.add(escape, 2);
            plain = c + 1;
        }
    }
    lines.add(plain, static_cast<std::size_t>(c - plain));
    lines.add(tail);
    lines.end_line();
}

} // namespace mvmodal::platform::byte_path
