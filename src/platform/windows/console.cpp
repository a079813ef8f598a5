#include "platform/console.h"

#include <cstddef>
#include <cwchar>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

// Standard output in text mode: every "\n" becomes CR LF. A console gets
// UTF-16, so a path shows as typed whatever the code page; a file or a pipe
// gets UTF-8.

namespace mvmodal::platform {

namespace {

// The longest path a command line can carry, as UTF-8, with the texts
// around it: room enough without allocating.
constexpr std::size_t capacity = 3 * 32768 + 1024;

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
    void add(const wchar_t* text) noexcept {
        for (; *text != L'\0'; ++text) {
            put(*text);
        }
    }
    void write() noexcept;

private:
    void put(wchar_t unit) noexcept {
        if (size_ < capacity) {
            units_[size_++] = unit;
        }
    }

    wchar_t units_[capacity];
    std::size_t size_ = 0;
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

void write_all(HANDLE out, const char* bytes, DWORD size) noexcept {
    ULONGLONG last_progress = GetTickCount64();
    DWORD offer = size;
    while (offer > 0) {
        DWORD written = 0;
        if (!WriteFile(out, bytes, offer, &written, nullptr)) {
            return;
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
}

void text_buffer::write() noexcept {
    const std::size_t size = size_;
    size_ = 0;
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (out == INVALID_HANDLE_VALUE || out == nullptr) {
        return;
    }
    DWORD mode;
    if (GetConsoleMode(out, &mode)) {
        DWORD written;
        WriteConsoleW(out, units_, static_cast<DWORD>(size), &written, nullptr);
        return;
    }
    static char utf8[3 * capacity];
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, units_, static_cast<int>(size),
                                          utf8, sizeof utf8, nullptr, nullptr);
    if (bytes > 0) {
        write_all(out, utf8, static_cast<DWORD>(bytes));
    }
}

// Static: the texts are written once per run, and a buffer this size
// belongs in no stack frame.
text_buffer buffer;

} // namespace

void print(std::string_view text) noexcept {
    buffer.add(text);
    buffer.write();
}

void print(std::string_view head, const native_char* path,
           std::string_view tail) noexcept {
    buffer.add(head);
    buffer.add(path);
    buffer.add(tail);
    buffer.write();
}

} // namespace mvmodal::platform
