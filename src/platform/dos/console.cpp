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

    // The path with its backslashes and line ends escaped.
    void add_escaped(const char* text) noexcept {
        for (; *text != '\0'; ++text) {
            const char c = *text;
            if (c == '\\' || c == '\n' || c == '\r') {
                put('\\');
                put(c == '\n' ? 'n' : c == '\r' ? 'r' : '\\');
            } else {
                put(c);
            }
        }
    }

    // False when some of what was added since the last flush could not be
    // written: a write failed, or took less than it was given (a full
    // disk).
    bool flush() noexcept {
        std::size_t done = 0;
        while (done < used_) {
            dos::registers r{0x4000, standard_output,
                             static_cast<std::uint16_t>(used_ - done),
                             dos::offset_of(buffer_ + done)};
            if (!dos::int21(r) || r.ax == 0) {
                failed_ = true;
                break;
            }
            done += r.ax;
        }
        used_ = 0;
        const bool whole = !failed_;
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

// A path that holds a line end is escaped, and so is one that would begin
// the line with a backslash, or the line would look escaped: the lines of
// the models begin with the path. Other backslashes separate folders and
// stand as typed: C:\dir\img is not escaped, nor is the error line of
// \dir\img, which begins with "Error". No DOS name holds a line end, but a
// command tail may hold an LF.
bool needs_escape(std::string_view head, const char* path) noexcept {
    if (head.empty() && *path == '\\') {
        return true;
    }
    for (; *path != '\0'; ++path) {
        if (*path == '\n' || *path == '\r') {
            return true;
        }
    }
    return false;
}

} // namespace

bool print(std::string_view text) noexcept {
    output.add(text);
    return output.flush();
}

bool print(std::string_view head, const native_char* path,
           std::string_view tail) noexcept {
    output.add(head);
    output.add(path);
    output.add(tail);
    return output.flush();
}

bool print_line(std::string_view head, const native_char* path,
                std::string_view tail) noexcept {
    if (!needs_escape(head, path)) {
        return print(head, path, tail);
    }
    output.add("\\");
    output.add(head);
    output.add_escaped(path);
    output.add(tail);
    return output.flush();
}

} // namespace mvmodal::platform

namespace mvmodal::platform {

// Each line went out as it was printed.
bool flush_lines() noexcept { return true; }

} // namespace mvmodal::platform
