#include "platform/console.h"

#include <linux/errno.h>

#include "platform/linux/sys.h"
#include "platform/linux/transfer.h"

namespace mvmodal::platform {

namespace {

constexpr int standard_output = 1;

// One write for the whole text. A pipe may take less, so the rest follows;
// one that a parent left non-blocking is waited on rather than given up.
// Tells whether all of it was written. At most sys::most_text_parts parts.
bool write_all(const sys::text_part* parts, int count) noexcept {
    std::size_t size = 0;
    for (int i = 0; i < count; ++i) {
        size += parts[i].size;
    }
    const std::size_t written = linux_calls::move_all(size, [&](std::size_t done) noexcept {
        // What is left of the parts, from the first byte not yet written.
        sys::text_part rest[sys::most_text_parts];
        int left = 0;
        for (int i = 0; i < count; ++i) {
            const sys::text_part& part = parts[i];
            if (done >= part.size) {
                done -= part.size;
                continue;
            }
            rest[left++] = {static_cast<const char*>(part.data) + done, part.size - done};
            done = 0;
        }
        const long result = sys::write_parts(standard_output, rest, left);
        if (result != -EAGAIN && result != -EWOULDBLOCK) {
            return result;
        }
        const int waited = sys::wait_writable(standard_output);
        return waited < 0 && waited != -EINTR ? long{waited} : long{-EINTR};
    });
    return written == size;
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
    const sys::text_part parts[] = {{text.data(), text.size()}};
    return write_all(parts, 1);
}

bool print(std::string_view head, const native_char* path,
           std::string_view tail) noexcept {
    const sys::text_part parts[] = {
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
