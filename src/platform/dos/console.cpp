#include "platform/output_line.h"

#include <cstddef>

#include "platform/byte_path_line.h"
#include "platform/dos/int21.h"
#include "platform/transfer.h"

namespace mvmodal::platform {

namespace {

constexpr std::uint16_t standard_output = 1;

// Large enough for the usage text and for an error line with the longest
// path a command tail holds, so that each goes out in one write.
constexpr std::size_t buffer_size = 1024;

class text_mode_output {
public:
    // DOS writes bytes as they are: the line end of its text mode, CR LF,
    // is made here.
    void add(std::string_view text) noexcept {
        for (const char c : text) {
            if (c == '\n') {
                put('\r');
            }
            put(c);
        }
    }

    // False when some of what was added since the last flush could not be
    // written: a write failed, or took less than it was given (a full
    // disk).
    bool flush() noexcept {
        const std::size_t size = used_;
        const std::size_t written = transfer::move_all(size, [&](std::size_t done) noexcept {
            dos::registers r{0x4000, standard_output, static_cast<std::uint16_t>(size - done),
                             dos::offset_of(buffer_ + done)};
            return dos::int21(r) ? transfer::moved(r.ax) : transfer::failed;
        });
        used_ = 0;
        const bool whole = !failed_ && written == size;
        failed_ = false;
        return whole;
    }

private:
    void put(char c) noexcept {
        // Not the end of the text: a failure counts at its end.
        if (used_ == buffer_size && !flush()) {
            failed_ = true;
        }
        buffer_[used_++] = c;
    }

    char buffer_[buffer_size];
    std::size_t used_;
    bool failed_;
};

// In the BSS, which the start-up code zeroes: no constructor runs.
text_mode_output output;

} // namespace

namespace output_line {

void add(const char* text, std::size_t size) noexcept {
    output.add(std::string_view(text, size));
}

bool flush() noexcept { return output.flush(); }

// No DOS name holds a line end, but a command tail may hold an LF: a path
// is escaped only for a line end, or for a backslash that would begin the
// line.
const byte_path::path_syntax path_syntax = byte_path::backslash_separates;

} // namespace output_line

} // namespace mvmodal::platform
