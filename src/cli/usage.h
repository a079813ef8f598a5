#pragma once

#include <string_view>

namespace mvmodal {

// The whole usage text, one string so that it is printed in one write.
extern const std::string_view usage_text;

void print_usage() noexcept;

} // namespace mvmodal
