#pragma once

#include <cstddef>
#include <string_view>

// print_line() for every form: a path that needs it is written with \\, \n
// and \r in place of its backslashes and line ends, on a line that begins
// with a backslash, as the checksum tools do. Which paths need it is the
// platform's (path_syntax); the escapes are the same everywhere. Each form
// brings its own line: a run of parts to write, or a buffer to fill.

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

// The parts of a line, gathered into writes of at most most_parts parts:
// a path with more escapes than that goes in several. write_all(parts,
// count) writes a run of parts whole or says it could not.
template <class part, std::size_t most_parts, class writer>
class line_parts {
public:
    constexpr explicit line_parts(writer write_all) noexcept : write_all_(write_all) {}

    void add(const void* data, std::size_t size) noexcept {
        if (size == 0) {
            return;
        }
        if (count_ == most_parts) {
            write_gathered();
        }
        parts_[count_++] = {data, size};
    }
    // Ends the line: false when some part of it could not be written;
    // nothing of it is written after a part that failed. The next line
    // starts afresh.
    bool flush() noexcept {
        write_gathered();
        const bool whole = whole_;
        whole_ = true;
        return whole;
    }

private:
    void write_gathered() noexcept {
        if (whole_ && count_ > 0) {
            whole_ = write_all_(parts_, count_);
        }
        count_ = 0;
    }

    writer write_all_;
    part parts_[most_parts] = {};
    std::size_t count_ = 0;
    bool whole_ = true;
};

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

} // namespace mvmodal::platform::byte_path
