#include "platform/console.h"

#include "platform/byte_path_line.h"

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
    if (!byte_path::needs_escape(path)) {
        return print(head, path, tail);
    }
    const auto write = [](sys::text_part* parts, std::size_t count) noexcept {
        return write_all(parts, static_cast<int>(count));
    };
    constexpr auto most_parts = static_cast<std::size_t>(sys::most_text_parts);
    byte_path::line_parts<sys::text_part, most_parts, decltype(write)> line(write);
    return byte_path::print_escaped(line, head, path, tail);
}

} // namespace mvmodal::platform
