#include "platform/console.h"

#include "platform/byte_path_line.h"
#include "platform/transfer.h"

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
    std::size_t size = 0;
    for (std::size_t i = 0; i < count; ++i) {
        size += parts[i].size;
    }
    const std::size_t written = transfer::move_all(size, [&](std::size_t) noexcept {
        std::size_t landed = 0;
        const error result = mvmodal_wasi_fd_write(standard_output, parts, count, &landed);
        if (result == again) {
            return wait_writable() ? transfer::again : transfer::failed;
        }
        if (result != success) {
            return result == interrupted ? transfer::again : transfer::failed;
        }
        // The parts are left to start at the first byte not yet written.
        std::size_t rest = landed;
        while (count > 0 && rest >= parts->size) {
            rest -= parts->size;
            ++parts;
            --count;
        }
        if (count > 0) {
            parts->data = static_cast<const char*>(parts->data) + rest;
            parts->size -= rest;
        }
        return transfer::moved(landed);
    });
    return written == size;
}

} // namespace

bool print(std::string_view text) noexcept {
    ciovec parts[] = {{text.data(), text.size()}};
    return write_all(parts, 1);
}

bool print(std::string_view head, const native_char* path,
           std::string_view tail) noexcept {
    ciovec parts[] = {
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
    const auto write = [](ciovec* parts, std::size_t count) noexcept {
        return write_all(parts, count);
    };
    byte_path::line_parts<ciovec, 16, decltype(write)> line(write);
    return byte_path::print_escaped(line, head, path, tail);
}

} // namespace mvmodal::platform
