#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

// WASI reaches a path only through a folder the runtime opened for the tool
// beforehand (a preopen), relative to it, and names each such folder as the
// runtime was told to. The launcher names each by its absolute path, as
// node's path.resolve gives it (node follows a symbolic link only inside a
// folder named so, or named "."), and tells the folder the tool runs in as
// PWD; the user's path, made absolute the same way, is matched against
// those names, and stays exactly as typed for the error line.

namespace mvmodal::platform::wasi {

// Where, in path, the part relative to the folder named folder starts,
// when path lies inside that folder; nothing otherwise. A relative path
// lies inside ".", an absolute one only inside an absolute folder.
std::optional<std::size_t> inside(std::string_view folder, std::string_view path) noexcept;

// The path made absolute against cwd (itself absolute) and normalised as
// node's path.resolve does, by its text alone: empty and "." parts left
// out, ".." taking the part before it away (never above "/"). A path that
// ends in "/", "." or ".." names a folder and keeps a "/" at its end, so
// that a file named so is still refused. Written to out; its size, or
// nothing when it does not fit or cwd is not absolute.
std::optional<std::size_t> resolve(std::string_view cwd, std::string_view path,
                                   std::span<char> out) noexcept;

} // namespace mvmodal::platform::wasi
