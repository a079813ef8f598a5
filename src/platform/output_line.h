#pragma once

#include <cstddef>

#include "platform/byte_path_line.h"
#include "platform/native.h"

// What the standard output of a form gives console.cpp, which makes the
// prints of console.h of it once for every form that fills a line and then
// writes it (DOS, Windows, WASI). Linux's console writes its parts itself.

namespace mvmodal::platform::output_line {

// Adds the tool's own text to the line: "\n" is written as the form ends
// a line.
void add(const char* text, std::size_t size) noexcept;
#ifdef _WIN32
// Adds a run of a path's UTF-16 units, as they are.
void add(const wchar_t* units, std::size_t size) noexcept;
#endif
// Writes what was added since the last flush. False when some of it could
// not be written.
bool flush() noexcept;
// Ends a line of MVSHOW's: it goes out now, or, where runs sharing a pipe
// could mix their lines, with the other whole lines gathered since
// (flush_lines). False when some line could not be written.
bool end_line() noexcept;
// Writes the lines gathered, if the form gathers any.
bool flush_lines() noexcept;

// Which paths a line of MVSHOW's escapes.
extern const byte_path::path_syntax path_syntax;

} // namespace mvmodal::platform::output_line
