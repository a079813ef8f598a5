#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/wasi/wasi.h"

namespace mvmodal::platform::wasi {

// The strings the runtime hands over, the arguments or the environment
// (sizes and get, args_* or environ_*), read into memory grown to their
// size: each a pointer to its bytes, and a null pointer after the last.
// However many the launcher passes; none when they cannot be had, or there
// is no room for them.
inline std::span<char*> read_strings(error (*sizes)(std::size_t*, std::size_t*) noexcept,
                                     error (*get)(char**, char*) noexcept) noexcept {
    std::size_t count = 0;
    std::size_t bytes = 0;
    if (sizes(&count, &bytes) != success || count >= (SIZE_MAX - bytes) / sizeof(char*)) {
        return {};
    }
    void* const at = room((count + 1) * sizeof(char*) + bytes);
    if (at == nullptr) {
        return {};
    }
    char** const pointers = static_cast<char**>(at);
    if (get(pointers, reinterpret_cast<char*>(pointers + count + 1)) != success) {
        return {};
    }
    pointers[count] = nullptr;
    return {pointers, count};
}

} // namespace mvmodal::platform::wasi
