#include "platform/wasi/preopen.h"

namespace mvmodal::platform::wasi {

namespace {

// string_view's own starts_with goes through substr, whose range check
// would link the C++ library's exception.
bool begins_with(std::string_view text, std::string_view start) noexcept {
    if (start.size() > text.size()) {
        return false;
    }
    for (std::size_t i = 0; i < start.size(); ++i) {
        if (text[i] != start[i]) {
            return false;
        }
    }
    return true;
}

} // namespace

std::optional<std::size_t> inside(std::string_view folder, std::string_view path) noexcept {
    std::size_t rest;
    if (folder == "." && !(!path.empty() && path[0] == '/')) {
        rest = 0;
    } else if (!folder.empty() && begins_with(path, folder) &&
               (folder.back() == '/' || path.size() == folder.size() ||
                path[folder.size()] == '/')) {
        rest = folder.size();
    } else {
        return std::nullopt;
    }
    while (rest < path.size() && path[rest] == '/') {
        ++rest;
    }
    return rest;
}

} // namespace mvmodal::platform::wasi
