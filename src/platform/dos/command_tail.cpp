#include "platform/dos/command_tail.h"

namespace mvmodal::platform::dos {

namespace {

constexpr char carriage_return = '\r';

bool is_blank(char c) noexcept { return c == ' ' || c == '\t'; }

} // namespace

int split_command_tail(const char* tail, std::size_t length, char* text,
                       char** arguments, int capacity) noexcept {
    std::size_t end = 0;
    while (end < length && tail[end] != carriage_return) {
        ++end;
    }

    int count = 0;
    std::size_t at = 0;
    bool quoted = false;
    for (;;) {
        while (at < end && is_blank(tail[at])) {
            ++at;
        }
        if (at == end) {
            return count;
        }
        if (count < capacity) {
            arguments[count] = text;
        }
        ++count;
        // One argument: up to a blank outside quotes, or the end.
        while (at < end && (quoted || !is_blank(tail[at]))) {
            std::size_t backslashes = 0;
            while (at < end && tail[at] == '\\') {
                ++backslashes;
                ++at;
            }
            const bool before_quote = at < end && tail[at] == '"';
            const std::size_t kept = before_quote ? backslashes / 2 : backslashes;
            for (std::size_t i = 0; i < kept; ++i) {
                *text++ = '\\';
            }
            if (before_quote) {
                if (backslashes % 2 == 1) {
                    *text++ = '"';
                } else {
                    quoted = !quoted;
                }
                ++at;
            } else if (at < end && (quoted || !is_blank(tail[at]))) {
                *text++ = tail[at++];
            }
        }
        *text++ = '\0';
    }
}

} // namespace mvmodal::platform::dos
