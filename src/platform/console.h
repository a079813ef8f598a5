#pragma once

#include <string_view>

#include "platform/native.h"

// Standard output in text mode, the only place the tool prints to. Each call
// is one write of one whole text, and says whether all of it was written.
// MVMODAL has nowhere else to report a failure to print and does not look;
// MVSHOW, whose lines are its result, exits 1 when one did not go out.

namespace mvmodal::platform {

bool print(std::string_view text) noexcept;

// head, then the path exactly as the user gave it, then tail.
bool print(std::string_view head, const native_char* path,
           std::string_view tail) noexcept;

// The same, kept to one line whatever the path holds, for a reader that
// takes the output line by line: a line that would hold a line end (LF or
// CR) of the path, or would look escaped, is written with \\ for each
// backslash of the path, \n for LF and \r for CR, and begins with a
// backslash. Which paths that takes is the platform's: on POSIX any with a
// backslash; where the backslash separates folders (Windows, DOS) and no
// name holds a line end, only one that would begin the line.
bool print_line(std::string_view head, const native_char* path,
                std::string_view tail) noexcept;

} // namespace mvmodal::platform
