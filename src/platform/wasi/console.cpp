#include "platform/console.h"

#include "platform/wasi/wasi.h"

namespace mvmodal::platform {

namespace {

using namespace wasi;

constexpr fd standard_output = 1;

// Waits until standard output takes a write, for one that a parent left
// non-blocking; false when the runtime cannot wait on it.
bool wait_writable() noexcept {
    subscription wait{};
    wait.type = eventtype_fd_write;
    wait.descriptor = standard_output;
    event happened{};
    std::size_t count = 0;
    return mvmodal_wasi_poll_oneoff(&wait, &happened, 1, &count) == success;
}

// One write for the whole text; what a pipe did not take follows. False
// when some of it could not be written.
bool write_all(ciovec* parts, std::size_t count) noexcept {
    while (count > 0) {
        std::size_t written = 0;
        const error result = mvmodal_wasi_fd_write(standard_output, parts, count, &written);
        if (result == interrupted) {
            continue;
        }
        if (result == again) {
            if (!wait_writable()) {
                return false;
            }
            continue;
        }
        if (result != success || written == 0) {
            return false;
        }
        while (count > 0 && written >= parts->size) {
            written -= parts->size;
            ++parts;
            --count;
        }
        if (count == 0) {
            return true;
        }
        parts->data = static_cast<const char*>(parts->data) + written;
        parts->size -= written;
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
// when it stands as it is: the paths are bytes, as on POSIX.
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

// The parts of a line, gathered into writes of a few parts each: a path
// with more escapes than that goes in several.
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
    static constexpr std::size_t most_parts = 16;
    ciovec parts_[most_parts];
    std::size_t count_ = 0;
    bool whole_ = true;
};

} // namespace

bool print(std::string_view text) noexcept {
    ciovec parts[] = {{text.data(), text.size()}};
    return write_all(parts, 1);
}

bool print(std::string_view head, const native_char* path,
           std::string_view tail) noexcept {
    ciovec parts[] = {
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
