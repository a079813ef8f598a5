#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/file_access.h"
#include "platform/native.h"

// Where a model code lives in an image and how it gets there. Only the code
// field is ever read or written; the rest of the image is never touched.

namespace mvmodal {

// The image trailer is the last 8 bytes of the file; the model code field
// is its first 4, the code as a little-endian 32-bit integer.
inline constexpr std::uint64_t trailer_size = 8;
inline constexpr std::size_t code_field_size = 4;

enum class stamp_status { stamped, open_failed, too_short, write_failed };

constexpr std::array<std::byte, code_field_size>
code_field(std::uint32_t code) noexcept {
    return {std::byte(code & 0xFFu), std::byte((code >> 8) & 0xFFu),
            std::byte((code >> 16) & 0xFFu), std::byte((code >> 24) & 0xFFu)};
}

// The stamp itself, over any file access; prints nothing.
stamp_status stamp_image(platform::file_access& file,
                         const platform::native_char* path,
                         std::uint32_t code) noexcept;

// Stamps the image at path and prints the error line of a failure.
stamp_status stamp_model_code(const platform::native_char* path,
                              std::uint32_t code) noexcept;

} // namespace mvmodal
