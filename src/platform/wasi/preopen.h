#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

// WASI reaches a path only through a folder the runtime opened for the tool
// beforehand (a preopen), relative to it, and names each such folder as the
// runtime was told to. The user's path is matched against those names, so
// that it may stay exactly as typed for the error line.

namespace mvmodal::platform::wasi {

// Where, in path, the part relative to the folder named folder starts,
// when path lies inside that folder; nothing otherwise. A relative path
// lies inside ".", an absolute one only inside an absolute folder.
std::optional<std::size_t> inside(std::string_view folder, std::string_view path) noexcept;

} // namespace mvmodal::platform::wasi
