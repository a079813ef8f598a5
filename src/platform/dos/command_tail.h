#pragma once

#include <cstddef>

// DOS hands a program its command line as one text, the command tail: a
// length byte at 80h in the program segment prefix, then the text from 81h,
// ended by a CR that the 127 bytes up to FFh still hold. The tool splits it into arguments as the C
// runtimes on DOS do:
// - blanks and tabs separate arguments, except between double quotes;
// - a double quote opens or closes a quoted part and is not kept;
// - 2n backslashes before a double quote give n backslashes, and the quote
//   opens or closes; 2n+1 give n backslashes and a literal quote;
// - backslashes anywhere else are kept as they are, so a DOS path arrives
//   as typed.

namespace mvmodal::platform::dos {

inline constexpr std::size_t max_tail_length = 127;

// Splits tail[0, length), stopping early at a CR, into NUL-ended arguments
// copied one after another into text, which holds at least length + 1
// bytes. Stores up to capacity pointers into text in arguments and gives
// the number of arguments found; those beyond capacity are dropped.
int split_command_tail(const char* tail, std::size_t length, char* text,
                       char** arguments, int capacity) noexcept;

} // namespace mvmodal::platform::dos
