#include "platform/dos/short_path.h"

#include <cstddef>

namespace mvmodal::platform::dos {

namespace {

constexpr std::size_t max_name = 8;
constexpr std::size_t max_extension = 3;

bool is_separator(char c) noexcept { return c == '\\' || c == '/'; }

bool is_letter(char c) noexcept { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

const char* after_drive(const char* path) noexcept {
    return is_letter(path[0]) && path[1] == ':' ? path + 2 : path;
}

std::size_t part_length(const char* part) noexcept {
    std::size_t length = 0;
    while (part[length] != '\0' && !is_separator(part[length])) {
        ++length;
    }
    return length;
}

bool is_dot_part(const char* part, std::size_t length) noexcept {
    return (length == 1 && part[0] == '.') || (length == 2 && part[0] == '.' && part[1] == '.');
}

// An empty part counts as a name here; only the last one must not be.
bool is_short_name(const char* part, std::size_t length) noexcept {
    std::size_t dots = 0;
    std::size_t name = 0;
    std::size_t extension = 0;
    for (std::size_t i = 0; i < length; ++i) {
        if (part[i] == ' ') {
            return false;
        }
        if (part[i] == '.') {
            ++dots;
        } else if (dots == 0) {
            ++name;
        } else {
            ++extension;
        }
    }
    return name <= max_name &&
           (dots == 0 || (dots == 1 && extension >= 1 && extension <= max_extension));
}

bool is_last_part(const char* part, std::size_t length) noexcept {
    return length > 0 && !is_dot_part(part, length) && is_short_name(part, length);
}

bool is_inner_part(const char* part, std::size_t length) noexcept {
    return is_dot_part(part, length) || is_short_name(part, length);
}

} // namespace

bool is_short_path(const char* path) noexcept {
    const char* part = after_drive(path);
    for (;;) {
        const std::size_t length = part_length(part);
        if (part[length] == '\0') {
            return is_last_part(part, length);
        }
        if (!is_inner_part(part, length)) {
            return false;
        }
        part += length + 1;
    }
}

bool has_wildcard(const char* path) noexcept {
    for (; *path != '\0'; ++path) {
        if (*path == '?' || *path == '*') {
            return true;
        }
    }
    return false;
}

} // namespace mvmodal::platform::dos
