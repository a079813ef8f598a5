#pragma once

#include <cstddef>
#include <string_view>

// print_line() for the forms whose paths are bytes and whose folders are
// separated by '/' (Linux, WASI): a path that holds a backslash or a line
// end is written with \\, \n and \r in their place, on a line that begins
// with a backslash, as the checksum tools do. Each form brings its own
// part (a pointer and a size) and its own write of a run of parts.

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

// The parts of a line, gathered into writes of at most most_parts parts:
// a path with more escapes than that goes in several. write_all(parts,
// count) writes a run of parts whole or says it could not.
template <class part, std::size_t most_parts, class writer>
class line_parts {
public:
    explicit line_parts(writer write_all) noexcept : write_all_(write_all) {}

    void add(const void* data, std::size_t size) noexcept {
        if (size == 0) {
            return;
        }
        if (count_ == most_parts) {
            flush();
        }
        parts_[count_++] = {data, size};
    }
    // False when some part could not be written; nothing is written after
    // a part that failed.
    bool flush() noexcept {
        if (whole_ && count_ > 0) {
            whole_ = write_all_(parts_, count_);
        }
        count_ = 0;
        return whole_;
    }

private:
    writer write_all_;
    part parts_[most_parts];
    std::size_t count_ = 0;
    bool whole_ = true;
};

// Whether the path needs the escaped form.
constexpr bool needs_escape(const char* path) noexcept {
    for (; *path != '\0'; ++path) {
        if (escape_of(*path) != nullptr) {
            return true;
        }
    }
    return false;
}

// Writes head, the escaped path and tail through line, the leading
// backslash first; the caller has seen that the path needs it.
template <class line_type>
bool print_escaped(line_type& line, std::string_view head, const char* path,
                   std::string_view tail) noexcept {
    line.add("\\", 1);
    line.add(head.data(), head.size());
    const char* plain = path;
    const char* c = path;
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
