#include "cli/model_table.h"

#include <algorithm>
#include <type_traits>

namespace mvmodal {

namespace {

// Units compare as unsigned values, so a byte above 127 never folds and
// never aliases a letter.
template <class Char> constexpr char32_t fold(Char unit) noexcept {
    const auto value = static_cast<char32_t>(
        static_cast<std::make_unsigned_t<Char>>(unit));
    return value >= U'A' && value <= U'Z' ? value - U'A' + U'a' : value;
}

template <class Char>
bool same_keyword(std::basic_string_view<Char> typed,
                  std::string_view keyword) noexcept {
    return std::equal(typed.begin(), typed.end(), keyword.begin(),
                      keyword.end(), [](Char a, char b) {
                          return fold(a) == fold(b);
                      });
}

template <class Char>
std::optional<model_code> find_code(std::basic_string_view<Char> typed) noexcept {
    for (const model& row : model_table) {
        if (same_keyword(typed, row.keyword)) {
            return row.code;
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<model_code> find_model_code(std::string_view keyword) noexcept {
    return find_code(keyword);
}

std::optional<model_code> find_model_code(std::wstring_view keyword) noexcept {
    return find_code(keyword);
}

std::optional<std::string_view> find_model_keyword(model_code code) noexcept {
    for (const model& row : model_table) {
        if (row.code == code) {
            return row.keyword;
        }
    }
    return std::nullopt;
}

} // namespace mvmodal
