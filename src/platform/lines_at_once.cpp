#include "platform/output_line.h"

// The end of a line, for the forms whose lines go out as they are printed,
// each in a write of its own (DOS, Windows): nothing waits to be gathered.

namespace mvmodal::platform::output_line {

bool end_line() noexcept { return flush(); }

bool flush_lines() noexcept { return true; }

} // namespace mvmodal::platform::output_line
