#pragma once

// The character type of the platform's own paths and arguments: bytes on
// POSIX, UTF-16 on Windows, so that a path reaches the file system exactly
// as the user typed it.

namespace mvmodal::platform {

#ifdef _WIN32
using native_char = wchar_t;
#else
using native_char = char;
#endif

} // namespace mvmodal::platform
