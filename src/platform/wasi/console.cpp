#include "platform/console.h"

#include "platform/byte_path_line.h"
#include "platform/whole_lines.h"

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

bool write_out(const char* bytes, std::size_t size) noexcept {
    ciovec parts[] = {{bytes, size}};
    return write_all(parts, 1);
}

whole_lines<pipe_buffer, write_out> lines;

// Whether standard output is a terminal, where each line appears as its
// image is read: asked at the first line, once a run.
enum class output_kind : unsigned char { unasked, terminal, other };
output_kind output = output_kind::unasked;

bool to_terminal() noexcept {
    if (output == output_kind::unasked) {
        filestat st{};
        output = mvmodal_wasi_fd_filestat_get(standard_output, &st) == success &&
                         st.filetype == filetype_character_device
                     ? output_kind::terminal
                     : output_kind::other;
    }
    return output == output_kind::terminal;
}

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
    byte_path::add_line(lines, head, path, tail);
    return to_terminal() ? lines.flush() : lines.whole();
}

bool flush_lines() noexcept { return lines.flush(); }

} // namespace mvmodal::platform
