#include "platform/console.h"

#include <linux/errno.h>

#include "platform/linux/sys.h"

namespace mvmodal::platform {

namespace {

constexpr int standard_output = 1;

// One write for the whole text. A pipe may take less, so the rest follows;
// one that a parent left non-blocking is waited on rather than given up.
// False when some of it could not be written.
bool write_all(sys::text_part* parts, int count) noexcept {
    while (count > 0) {
        const long written = sys::write_parts(standard_output, parts, count);
        if (written == -EINTR) {
            continue;
        }
        if (written == -EAGAIN || written == -EWOULDBLOCK) {
            const int waited = sys::wait_writable(standard_output);
            if (waited < 0 && waited != -EINTR) {
                return false;
            }
            continue;
        }
        if (written <= 0) {
            return false;
        }
        auto left = static_cast<std::size_t>(written);
        while (count > 0 && left >= parts->size) {
            left -= parts->size;
            ++parts;
            --count;
        }
        if (count == 0) {
            return true;
        }
        parts->data = static_cast<const char*>(parts->data) + left;
        parts->size -= left;
    }
    return true;
}

std::size_t length(const char* text) noexcept {
    std::size_t size = 0;
    while (text[size] != '\0') {
        ++size;
    }
    return size;
}

// How a byte of a path is written on a line kept to one line, or nothing
// when it stands as it is.
const char* escape_of(char c) noexcept {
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

// The parts of a line, gathered into writes of as many as write_parts()
// takes: a path with more escapes than that goes in several.
class line_parts {
public:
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
            whole_ = write_all(parts_, count_);
        }
        count_ = 0;
        return whole_;
    }

private:
    static constexpr int most_parts = sys::most_text_parts;
    sys::text_part parts_[most_parts];
    int count_ = 0;
    bool whole_ = true;
};

} // namespace

bool print(std::string_view text) noexcept {
    sys::text_part parts[] = {{text.data(), text.size()}};
    return write_all(parts, 1);
}

bool print(std::string_view head, const native_char* path,
           std::string_view tail) noexcept {
    sys::text_part parts[] = {
        {head.data(), head.size()}, {path, length(path)}, {tail.data(), tail.size()}};
    return write_all(parts, 3);
}

bool print_line(std::string_view head, const native_char* path,
                std::string_view tail) noexcept {
    const char* c = path;
    while (*c != '\0' && escape_of(*c) == nullptr) {
        ++c;
    }
    if (*c == '\0') {
        return print(head, path, tail);
    }
    line_parts line;
    line.add("\\", 1);
    line.add(head.data(), head.size());
    const char* plain = path;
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

} // namespace mvmodal::platform
