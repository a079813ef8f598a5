#include "platform/console.h"

#include <linux/errno.h>

#include "platform/linux/sys.h"

namespace mvmodal::platform {

namespace {

constexpr int standard_output = 1;

// One write for the whole text. A pipe may take less, so the rest follows;
// one that a parent left non-blocking is waited on rather than given up.
void write_all(sys::text_part* parts, int count) noexcept {
    while (count > 0) {
        const long written = sys::write_parts(standard_output, parts, count);
        if (written == -EINTR) {
            continue;
        }
        if (written == -EAGAIN || written == -EWOULDBLOCK) {
            const int waited = sys::wait_writable(standard_output);
            if (waited < 0 && waited != -EINTR) {
                return;
            }
            continue;
        }
        if (written <= 0) {
            return;
        }
        auto left = static_cast<std::size_t>(written);
        while (count > 0 && left >= parts->size) {
            left -= parts->size;
            ++parts;
            --count;
        }
        if (count == 0) {
            return;
        }
        parts->data = static_cast<const char*>(parts->data) + left;
        parts->size -= left;
    }
}

std::size_t length(const char* text) noexcept {
    std::size_t size = 0;
    while (text[size] != '\0') {
        ++size;
    }
    return size;
}

} // namespace

void print(std::string_view text) noexcept {
    sys::text_part parts[] = {{text.data(), text.size()}};
    write_all(parts, 1);
}

void print(std::string_view head, const native_char* path,
           std::string_view tail) noexcept {
    sys::text_part parts[] = {
        {head.data(), head.size()}, {path, length(path)}, {tail.data(), tail.size()}};
    write_all(parts, 3);
}

} // namespace mvmodal::platform
