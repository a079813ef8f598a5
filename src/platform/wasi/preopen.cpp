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

namespace {

// The normalised path being written: "/" and then parts joined by "/".
class absolute_path {
public:
    explicit absolute_path(std::span<char> out) noexcept : out_(out) { put('/'); }

    void add(std::string_view part) noexcept {
        if (part.empty() || part == ".") {
            return;
        }
        if (part == "..") {
            // Back to the "/" before the last part; "/" itself stays.
            while (size_ > 1 && out_[size_ - 1] != '/') {
                --size_;
            }
            if (size_ > 1) {
                --size_;
            }
            return;
        }
        if (size_ > 1) {
            put('/');
        }
        for (const char c : part) {
            put(c);
        }
    }

    void add_all(std::string_view path) noexcept {
        std::size_t start = 0;
        while (start <= path.size()) {
            std::size_t end = start;
            while (end < path.size() && path[end] != '/') {
                ++end;
            }
            add(std::string_view(path.data() + start, end - start));
            start = end + 1;
        }
    }

    std::optional<std::size_t> finish(bool folder) noexcept {
        if (folder && size_ > 1) {
            put('/');
        }
        return fits_ ? std::optional<std::size_t>(size_) : std::nullopt;
    }

private:
    void put(char c) noexcept {
        if (size_ < out_.size()) {
            out_[size_++] = c;
        } else {
            fits_ = false;
        }
    }

    std::span<char> out_;
    std::size_t size_ = 0;
    bool fits_ = true;
};

bool ends_with_part(std::string_view path, std::string_view part) noexcept {
    if (path.size() < part.size()) {
        return false;
    }
    const std::size_t at = path.size() - part.size();
    return (at == 0 || path[at - 1] == '/') &&
           std::string_view(path.data() + at, part.size()) == part;
}

} // namespace

std::optional<std::size_t> resolve(std::string_view cwd, std::string_view path,
                                   std::span<char> out) noexcept {
    const bool absolute = !path.empty() && path[0] == '/';
    if (!absolute && (cwd.empty() || cwd[0] != '/')) {
        return std::nullopt;
    }
    absolute_path result(out);
    if (!absolute) {
        result.add_all(cwd);
    }
    result.add_all(path);
    const bool folder = (!path.empty() && path.back() == '/') || ends_with_part(path, ".") ||
                        ends_with_part(path, "..");
    return result.finish(folder);
}

namespace {

constexpr std::string_view told_path_name = "MVMODAL_WASI_PATH=";
constexpr std::string_view told_real_name = "MVMODAL_WASI_REAL=";

std::optional<std::string_view> value(const char* entry, std::string_view name) noexcept {
    const std::string_view text(entry);
    if (!begins_with(text, name)) {
        return std::nullopt;
    }
    return std::string_view(text.data() + name.size(), text.size() - name.size());
}

} // namespace

told_path told(std::span<char* const> environment, std::string_view path,
               std::size_t& from) noexcept {
    const std::size_t count = environment.size();
    for (std::size_t step = 0; step < count; ++step) {
        const std::size_t at = (from + step) % count;
        const auto typed = value(environment[at], told_path_name);
        if (!typed || *typed != path || at + 1 == count) {
            continue;
        }
        const auto real = value(environment[at + 1], told_real_name);
        if (!real) {
            continue;
        }
        from = at;
        return {true, *real};
    }
    return {false, {}};
}

} // namespace mvmodal::platform::wasi
