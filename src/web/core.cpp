// The web page's core: what the page takes from the tools' own code, as a
// WebAssembly module with no imports at all. The model table and its
// lookup, where the code field of an image of a given size lies, and the
// code's bytes there both ways, from the same functions MVMODAL and MVSHOW
// use. The page reads and writes the file; the core never sees it.

#include <array>
#include <cstddef>
#include <cstdint>

#include "cli/model_table.h"
#include "stamp/image_stamp.h"

#define MVMODAL_EXPORT(name) __attribute__((export_name(#name)))

namespace {

// The page's windows on the module's memory: a keyword to look up, and the
// 4 bytes of a code field.
constexpr std::size_t keyword_room = 64;
char keyword[keyword_room];
std::array<std::byte, mvmodal::code_field_size> field;

} // namespace

extern "C" {

MVMODAL_EXPORT(model_count) std::uint32_t mvmodal_model_count() noexcept {
    return mvmodal::model_table.size();
}

// Row i's keyword, at the address the first gives, of the size the second
// gives, and its code.
MVMODAL_EXPORT(model_keyword) const char* mvmodal_model_keyword(std::uint32_t i) noexcept {
    return i < mvmodal::model_table.size() ? mvmodal::model_table[i].keyword.data() : nullptr;
}

MVMODAL_EXPORT(model_keyword_size) std::uint32_t mvmodal_model_keyword_size(std::uint32_t i) noexcept {
    return i < mvmodal::model_table.size() ? mvmodal::model_table[i].keyword.size() : 0;
}

MVMODAL_EXPORT(model_code) std::uint32_t mvmodal_model_code(std::uint32_t i) noexcept {
    return i < mvmodal::model_table.size() ? mvmodal::model_table[i].code : 0;
}

MVMODAL_EXPORT(keyword_buffer) char* mvmodal_keyword_buffer() noexcept { return keyword; }

MVMODAL_EXPORT(keyword_room) std::uint32_t mvmodal_keyword_room() noexcept { return keyword_room; }

// The code of the first size bytes of the keyword buffer, as MVMODAL looks
// its Model argument up (ASCII case ignored), or -1 when the table has none.
MVMODAL_EXPORT(find_code) std::int64_t mvmodal_find_code(std::uint32_t size) noexcept {
    if (size > keyword_room) {
        return -1;
    }
    const auto code = mvmodal::find_model_code(std::string_view(keyword, size));
    return code ? std::int64_t{*code} : -1;
}

// Row of the code in the table, as MVSHOW names it, or -1: an unknown code.
MVMODAL_EXPORT(model_of_code) std::int32_t mvmodal_model_of_code(std::uint32_t code) noexcept {
    for (std::uint32_t i = 0; i < mvmodal::model_table.size(); ++i) {
        if (mvmodal::model_table[i].code == code) {
            return static_cast<std::int32_t>(i);
        }
    }
    return -1;
}

// Where the code field of an image of size bytes starts, or -1 when the
// image is shorter than its trailer.
MVMODAL_EXPORT(field_offset) std::int64_t mvmodal_field_offset(std::uint64_t size) noexcept {
    return size < mvmodal::trailer_size ? -1
                                        : static_cast<std::int64_t>(size - mvmodal::trailer_size);
}

// The trailer's size, and the code field's at its start: what the page
// reads back to tell whether a file is still the one it showed.
MVMODAL_EXPORT(trailer_size) std::uint32_t mvmodal_trailer_size() noexcept {
    return static_cast<std::uint32_t>(mvmodal::trailer_size);
}

MVMODAL_EXPORT(field_size) std::uint32_t mvmodal_field_size() noexcept {
    return static_cast<std::uint32_t>(mvmodal::code_field_size);
}

MVMODAL_EXPORT(field_buffer) std::byte* mvmodal_field_buffer() noexcept { return field.data(); }

// The code the field buffer holds; the bytes of a code placed there.
MVMODAL_EXPORT(read_field) std::uint32_t mvmodal_read_field() noexcept {
    return mvmodal::code_of_field(field);
}

MVMODAL_EXPORT(place_code) void mvmodal_place_code(std::uint32_t code) noexcept {
    field = mvmodal::code_field(code);
}

} // extern "C"
