#pragma once

#include <cstddef>
#include <string_view>

// print_line() for every form: a path that needs it is written with \\, \n
// and \r in place of its backslashes and line ends, on a line that begins
// with a backslash, as the checksum tools do. Which paths need it is the
// platform's (path_syntax); the escapes are the same everywhere. Each form
// brings its own line: a buffer to fill, or the whole lines to gather
// (platform/whole_lines.h).

namespace mvmodal::platform::byte_path {

// What a platform's paths are made of, as far as a line of them goes.
struct path_syntax {
    // Whether a backslash separates folders (Windows, DOS), and so stands as
    // typed inside a line; elsewhere (Linux, WASI) it is a byte of a name
    // like any other, which a reader of escaped lines would take for an
    // escape. No name holds a line end where it separates folders, but an
    // argument may: a line end is escaped on every platform.
    bool backslash_separates;
};

inline constexpr path_syntax slash_separates{false};
inline constexpr path_syntax backslash_separates{true};

// How a character of a path is written on a line kept to one line, or
// nothing when it stands as it is.
template <class char_type>
constexpr const char* escape_of(char_type c) noexcept {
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

// Whether the line of head, path and tail needs the escaped form. Where
// the backslash separates folders, only a path that would begin the line
// with one does (the models' lines begin with the path), or the line would
// look escaped: C:\dir\img stands as typed, and so does the error line of
// \dir\img, which begins with "Error".
template <class char_type>
constexpr bool needs_escape(const char_type* path, std::string_view head = {},
                            path_syntax syntax = slash_separates) noexcept {
    if (syntax.backslash_separates && head.empty() && *path == '\\') {
        return true;
    }
    for (; *path != '\0'; ++path) {
        if (escape_of(*path) != nullptr && (*path != '\\' || !syntax.backslash_separates)) {
            return true;
        }
    }
    return false;
}

// Writes head, the escaped path and tail through line, the leading
// backslash first; the caller has seen that the path needs it. line takes
// add(text, size) of the tool's own texts and of runs of the path, and
// flush() once the line is whole.
template <class line_type, class char_type>
bool print_escaped(line_type& line, std::string_view head, const char_type* path,
                   std::string_view tail) noexcept {
    line.add("\\", 1);
    line.add(head.data(), head.size());
    const char_type* plain = path;
    const char_type* c = path;
    for (; *c != '\0'; ++c) {
        if (const char* escape = escape_of(*c)) {
            line.add(plain, static_cast<std::size_t>(c - plain));
            line.add(escape, 2);
            plain = c + 1;
        }
    }
    line.add(plain, static_cast<std::size_t>(c - plain));
    line.add(tail.data(), tail.size());
    return line.flush();
}

// Adds head, the path and tail to lines (platform/whole_lines.h) as one
// line, escaped where the path needs it, for the forms whose paths are
// bytes separated by '/'; tells what lines.end_line() tells.
template <class lines_type>
bool add_line(lines_type& lines, std::string_view head, const char* path,
              std::string_view tail) noexcept {
    // The line of print_escaped(), which ends it as the gathering does.
    struct gathered_line {
        lines_type& lines;
        void add(const char* data, std::size_t size) noexcept { lines.add(data, size); }
        bool flush() noexcept { return lines.end_line(); }
    };
    gathered_line line{lines};
    if (needs_escape(path)) {
        return print_escaped(line, head, path, tail);
    }
    line.add(head.data(), head.size());
    line.add(path, std::string_view(path).size());
    line.add(tail.data(), tail.size());
    return line.flush();
}

} // namespace mvmodal::platform::byte_path
