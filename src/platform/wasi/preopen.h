#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

// WASI reaches a path only through a folder the runtime opened for the tool
// beforehand (a preopen), relative to it, and names each such folder as the
// runtime was told to. node's runtime resolves ".." by the text, whatever
// symbolic link comes before it; so the npm package's launcher resolves
// each argument as the kernel does, to its real path, tells it in the
// environment beside the argument's own bytes, and opens one folder that
// holds them all under its real path. Under another runtime, which tells
// nothing of the kind, a path is made absolute against the folder the tool
// runs in (PWD) by its text. Either is matched against the folders' names;
// the path stays exactly as typed for the error line.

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

// What the launcher told of a path, among the environment's entries: an
// entry MVMODAL_WASI_PATH=<the argument's bytes>, and the next
// MVMODAL_WASI_REAL=<its real path>, empty for a path the kernel cannot
// resolve or whose bytes the launcher could not have, which is refused.
struct told_path {
    bool told;
    std::string_view real;
};

// The search starts at from, where the last one was found, and goes round
// once: the tool takes each path twice (the look and the open), in the
// order of its arguments, so each is found within a step or three.
told_path told(std::span<char* const> environment, std::string_view path,
               std::size_t& from) noexcept;

} // namespace mvmodal::platform::wasi
