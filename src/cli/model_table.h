#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

// The models the tools know: the lookup of a Model argument, and of a code
// read back from an image.

namespace mvmodal {

using model_code = std::uint32_t;

struct model {
    std::string_view keyword;
    model_code code;
};

// The usage text lists the keywords in this order.
inline constexpr std::array<model, 8> model_table{{
    {"MarloVane", 0xB8},
    {"KR4", 0xA4},
    {"KR8", 0xA8},
    {"LR8", 0xC8},
    {"MR4", 0xD4},
    {"MR8", 0xD8},
    {"NR4", 0xE4},
    {"NR8", 0xE8},
}};

// The code of the keyword, ignoring the case of the 26 ASCII letters and
// nothing else, whatever the locale.
std::optional<model_code> find_model_code(std::string_view keyword) noexcept;
std::optional<model_code> find_model_code(std::wstring_view keyword) noexcept;

// The keyword of the code, spelled as the table spells it. Every code in
// the table is distinct, so a code has at most one.
std::optional<std::string_view> find_model_keyword(model_code code) noexcept;

} // namespace mvmodal
