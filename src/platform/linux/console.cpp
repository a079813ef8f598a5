#include "platform/console.h"

#include "platform/byte_path_line.h"
#include "platform/whole_lines.h"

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

bool write_out(const char* bytes, std::size_t size) noexcept {
    const sys::text_part parts[] = {{bytes, size}};
    return write_all(parts, 1);
}

bool to_terminal() noexcept { return sys::ask_terminal(standard_output) == 0; }

whole_lines<pipe_buffer, write_out, to_terminal> lines;

} // namespace

bool print(std::string_view text) noexcept {
    const sys::text_part parts[] = {{text.data(), text.size()}};
    return write_all(parts, 1);
}

bool print(std::string_view head, const native_char* path,
           std::string_view tail) noexcept {
    const sys::text_part parts[] = {
        {head.data(), head.size()},
        {path, std::string_view(path).size()},
        {tail.data(), tail.size()}};
    return write_all(parts, 3);
}

bool print_line(std::string_view head, const native_char* path,
                std::string_view tail) noexcept {
    return byte_path::add_line(lines, head, path, tail);
}

bool flush_lines() noexcept { return lines.flush(); }

} // namespace mvmodal::platform
