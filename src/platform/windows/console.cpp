#include "platform/output_line.h"

#include <cstddef>
#include <cwchar>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "platform/byte_path_line.h"

// Standard output in text mode: every "\n" becomes CR LF. A console gets
// UTF-16, so a path shows as typed whatever the code page; a file or a pipe
// gets UTF-8.

namespace mvmodal::platform {

namespace {

// Room for the longest line without allocating. A command line holds at
// most 32767 UTF-16 units, so no path is longer; escaped (print_line) it
// at most doubles; the texts around it, the usage text the longest, take
// less than 1024 units with the CR of each line end.
constexpr std::size_t longest_path = 32768;
constexpr std::size_t around = 1024;
constexpr std::size_t capacity = 2 * longest_path + around;
// The same as UTF-8: a unit of the path becomes at most 3 bytes (a
// surrogate pair, two units, 4 bytes; an escaped unit, two, 2 bytes), and
// the texts around it are ASCII.
constexpr std::size_t utf8_capacity = 3 * longest_path + around;

class text_buffer {
public:
    void add(std::string_view text) noexcept {
        for (char c : text) {
            if (c == '\n') {
                put(L'\r');
            }
            put(static_cast<wchar_t>(static_cast<unsigned char>(c)));
        }
    }
    // A run of a path's units, as they are.
    void add(const wchar_t* units, std::size_t size) noexcept {
        for (std::size_t i = 0; i < size; ++i) {
            put(units[i]);
        }
    }
    // Writes what was added. False when some of it could not be written.
    bool flush() noexcept;

private:
    void put(wchar_t unit) noexcept {
        if (size_ < capacity) {
            units_[size_++] = unit;
        } else {
            cut_ = true;
        }
    }

    wchar_t units_[capacity];
    std::size_t size_ = 0;
    // Something did not fit: the text is not whole, whatever goes out.
    bool cut_ = false;
};

// A pipe that a parent left in PIPE_NOWAIT mode takes nothing while it is
// full, and WriteFile still succeeds; wine's takes nothing unless the whole
// write fits, so a text longer than the pipe holds would never go. A write
// that lands nothing is offered again half as long, down to one byte, and
// that again after a short sleep, as long as the reader keeps making room
// within the patience.
constexpr DWORD retry_sleep_ms = 10;
constexpr ULONGLONG patience_ms = 5000;

// Whether the reader still has time to make room; if so, it is given some.
bool waited_for_room(ULONGLONG last_progress) noexcept {
    if (GetTickCount64() - last_progress >= patience_ms) {
        return false;
    }
    Sleep(retry_sleep_ms);
    return true;
}

// What to offer after an offer that landed nothing; 0 to give up.
DWORD next_offer(DWORD offered, ULONGLONG last_progress) noexcept {
    if (offered > 1) {
        return offered / 2;
    }
    return waited_for_room(last_progress) ? 1 : 0;
}

// False when some of it could not be written.
bool write_all(HANDLE out, const char* bytes, DWORD size) noexcept {
    ULONGLONG last_progress = GetTickCount64();
    DWORD offer = size;
    while (offer > 0) {
        DWORD written = 0;
        if (!WriteFile(out, bytes, offer, &written, nullptr)) {
            return false;
        }
        if (written == 0) {
            offer = next_offer(offer, last_progress);
            continue;
        }
        last_progress = GetTickCount64();
        bytes += written;
        size -= written;
        offer = size;
    }
    // Given up, or the whole text went.
    return size == 0;
}

bool text_buffer::flush() noexcept {
    const std::size_t size = size_;
    const bool cut = cut_;
    size_ = 0;
    cut_ = false;
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (out == INVALID_HANDLE_VALUE || out == nullptr) {
        return false;
    }
    DWORD mode;
    if (GetConsoleMode(out, &mode)) {
        DWORD written = 0;
        return WriteConsoleW(out, units_, static_cast<DWORD>(size), &written, nullptr) &&
               written == size && !cut;
    }
    static char utf8[utf8_capacity];
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, units_, static_cast<int>(size),
                                          utf8, sizeof utf8, nullptr, nullptr);
    if (bytes <= 0) {
        return false;
    }
    return write_all(out, utf8, static_cast<DWORD>(bytes)) && !cut;
}

// Static: the texts are written once per run, and a buffer this size
// belongs in no stack frame.
text_buffer buffer;

} // namespace

namespace output_line {

void add(const char* text, std::size_t size) noexcept {
    buffer.add(std::string_view(text, size));
}

void add(const wchar_t* units, std::size_t size) noexcept { buffer.add(units, size); }

bool flush() noexcept { return buffer.flush(); }

// No Windows file name holds a line end, but an argument may: a path
// is escaped only for a line end, or for a backslash that would begin the
// line.
const byte_path::path_syntax path_syntax = byte_path::backslash_separates;

} // namespace output_line

} // namespace mvmodal::platform
