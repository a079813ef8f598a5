#include "platform/console.h"

#include <cstddef>

#include "platform/dos/int21.h"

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

    void add(const char* text) noexcept {
        while (*text != '\0') {
            add(std::string_view(text, 1));
            ++text;
        }
    }

    // A write that fails or takes nothing has nowhere to be reported.
    void flush() noexcept {
        std::size_t done = 0;
        while (done < used_) {
            dos::registers r{0x4000, standard_output,
                             static_cast<std::uint16_t>(used_ - done),
                             dos::offset_of(buffer_ + done)};
            if (!dos::int21(r) || r.ax == 0) {
                break;
            }
            done += r.ax;
        }
        used_ = 0;
    }

private:
    void put(char c) noexcept {
        if (used_ == buffer_size) {
            flush();
        }
        buffer_[used_++] = c;
    }

    char buffer_[buffer_size];
    std::size_t used_;
};

// In the BSS, which the start-up code zeroes: no constructor runs.
text_mode_output output;

} // namespace

void print(std::string_view text) noexcept {
    output.add(text);
    output.flush();
}

void print(std::string_view head, const native_char* path,
           std::string_view tail) noexcept {
    output.add(head);
    output.add(path);
    output.add(tail);
    output.flush();
}

} // namespace mvmodal::platform
