#include "platform/console.h"

#include <cerrno>
#include <cstring>

#include <sys/uio.h>
#include <unistd.h>

namespace mvmodal::platform {

namespace {

// One writev for the whole text; a pipe may take less, so the rest follows.
void write_all(iovec* parts, int count) noexcept {
    while (count > 0) {
        const ssize_t written = writev(STDOUT_FILENO, parts, count);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return;
        }
        auto left = static_cast<std::size_t>(written);
        while (count > 0 && left >= parts->iov_len) {
            left -= parts->iov_len;
            ++parts;
            --count;
        }
        if (count == 0) {
            return;
        }
        parts->iov_base = static_cast<char*>(parts->iov_base) + left;
        parts->iov_len -= left;
    }
}

iovec part(std::string_view text) noexcept {
    return {const_cast<char*>(text.data()), text.size()};
}

} // namespace

void print(std::string_view text) noexcept {
    iovec parts[] = {part(text)};
    write_all(parts, 1);
}

void print(std::string_view head, const native_char* path,
           std::string_view tail) noexcept {
    iovec parts[] = {part(head), part(std::string_view(path, std::strlen(path))),
                     part(tail)};
    write_all(parts, 3);
}

} // namespace mvmodal::platform
