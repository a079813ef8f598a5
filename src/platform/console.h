#pragma once

#include <string_view>

#include "platform/native.h"

// Standard output in text mode, the only place the tool prints to. Each
// print() is one write of one whole text, and says whether all of it was
// written.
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
// Where runs sharing a pipe could mix their lines (Linux, WASI), the lines
// are gathered and go out in writes of whole lines of at most PIPE_BUF
// bytes, each line at once when standard output is a terminal; elsewhere
// each goes out as it is printed. False when a line since the last
// flush_lines() did not go out whole.
bool print_line(std::string_view head, const native_char* path,
                std::string_view tail) noexcept;

// Writes the lines print_line() gathered, before anything else is printed
// and before the run ends; false when some line since the last flush did
// not go out whole.
bool flush_lines() noexcept;

} // namespace mvmodal::platform
