#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/file_access.h"
#include "platform/native.h"

// Where a model code lives in an image, how it gets there and how it is read
// back. Only the code field is ever read or written; the rest of the image
// is never touched.

namespace mvmodal {

// The image trailer is the last 8 bytes of the file; the model code field
// is its first 4, the code as a little-endian 32-bit integer.
inline constexpr std::uint64_t trailer_size = 8;
inline constexpr std::size_t code_field_size = 4;

// How a stamp or a read-back of an image ended.
enum class image_status { done, open_failed, too_short, write_failed, read_failed };

constexpr std::array<std::byte, code_field_size>
code_field(std::uint32_t code) noexcept {
    return {std::byte(code & 0xFFu), std::byte((code >> 8) & 0xFFu),
            std::byte((code >> 16) & 0xFFu), std::byte((code >> 24) & 0xFFu)};
}

constexpr std::uint32_t code_of_field(const std::array<std::byte, code_field_size>& field) noexcept {
    return std::to_integer<std::uint32_t>(field[0]) |
           std::to_integer<std::uint32_t>(field[1]) << 8 |
           std::to_integer<std::uint32_t>(field[2]) << 16 |
           std::to_integer<std::uint32_t>(field[3]) << 24;
}

// The stamp itself, over any file access; prints nothing.
image_status stamp_image(platform::file_access& file,
                         const platform::native_char* path,
                         std::uint32_t code) noexcept;

// Stamps the image at path and prints the error line of a failure.
image_status stamp_model_code(const platform::native_char* path,
                              std::uint32_t code) noexcept;

struct code_reading {
    image_status status;
    std::uint32_t code; // what the field holds, once read
};

// The code field of the image at path, read through a read-only open of the
// file looked at, over any file access; writes nothing and prints nothing.
code_reading read_image_code(platform::file_access& file,
                             const platform::native_char* path) noexcept;

// Reads the code field of the image at path and prints the error line of a
// failure, kept to one line whatever the path holds (platform::print_line).
code_reading read_model_code(const platform::native_char* path) noexcept;

} // namespace mvmodal
