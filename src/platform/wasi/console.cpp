#include "platform/output_line.h"

#include "platform/byte_path_line.h"
#include "platform/transfer.h"
#include "platform/wasi/wasi.h"
#include "platform/whole_lines.h"

// Standard output: descriptor 1, written through a buffer of whole lines
// (platform/whole_lines.h): a text at once, MVSHOW's lines gathered into
// writes of whole lines of at most PIPE_BUF bytes, each line at once to a
// terminal.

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
        if (result == would_block) {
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

bool write_out(const char* bytes, std::size_t size) noexcept {
    ciovec parts[] = {{bytes, size}};
    return write_all(parts, 1);
}

bool to_terminal() noexcept {
    filestat stat{};
    return mvmodal_wasi_fd_filestat_get(standard_output, &stat) == success &&
           stat.filetype == filetype_character_device;
}

whole_lines<pipe_buffer, write_out, to_terminal> lines;

} // namespace

namespace output_line {

void add(const char* text, std::size_t size) noexcept { lines.add(text, size); }

bool flush() noexcept { return lines.flush(); }

bool end_line() noexcept { return lines.end_line(); }

bool flush_lines() noexcept { return lines.flush(); }

const byte_path::path_syntax path_syntax = byte_path::slash_separates;

} // namespace output_line

} // namespace mvmodal::platform
