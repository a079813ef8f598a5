#pragma once

#include <string_view>

namespace mvmodal {

// The whole usage text of each tool, one string so that it is printed in
// one write: MVMODAL's, then MVSHOW's. Each in a file of its own, so that a
// tool links only its own.
extern const std::string_view usage_text;
extern const std::string_view show_usage_text;
// What MVSHOW --version prints.
extern const std::string_view show_version_text;

void print_usage() noexcept;
// MVSHOW's: false when the text could not be written whole.
bool print_show_usage() noexcept;
bool print_show_version() noexcept;

} // namespace mvmodal
