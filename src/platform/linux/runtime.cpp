// The few functions a compiler may call on its own: it turns copies and
// fills of its choosing into memcpy and memset, and a vtable of an abstract
// class names __cxa_pure_virtual. Built so that these loops are not turned
// back into calls to themselves.

#include <cstddef>

#include <asm/unistd.h>

#include "platform/linux/syscall.h"

extern "C" {

void* memcpy(void* to, const void* from, std::size_t size) noexcept {
    auto* out = static_cast<unsigned char*>(to);
    const auto* in = static_cast<const unsigned char*>(from);
    while (size-- > 0) {
        *out++ = *in++;
    }
    return to;
}

void* memmove(void* to, const void* from, std::size_t size) noexcept {
    auto* out = static_cast<unsigned char*>(to);
    const auto* in = static_cast<const unsigned char*>(from);
    if (out < in) {
        while (size-- > 0) {
            *out++ = *in++;
        }
    } else {
        while (size-- > 0) {
            out[size] = in[size];
        }
    }
    return to;
}

void* memset(void* to, int value, std::size_t size) noexcept {
    auto* out = static_cast<unsigned char*>(to);
    while (size-- > 0) {
        *out++ = static_cast<unsigned char>(value);
    }
    return to;
}

int memcmp(const void* a, const void* b, std::size_t size) noexcept {
    const auto* left = static_cast<const unsigned char*>(a);
    const auto* right = static_cast<const unsigned char*>(b);
    for (; size > 0; --size, ++left, ++right) {
        if (*left != *right) {
            return *left < *right ? -1 : 1;
        }
    }
    return 0;
}

std::size_t strlen(const char* text) noexcept {
    std::size_t size = 0;
    while (text[size] != '\0') {
        ++size;
    }
    return size;
}

// Only a broken build calls a pure virtual function: end at once.
[[noreturn]] void __cxa_pure_virtual() noexcept {
    for (;;) {
        mvmodal::platform::linux_raw::system_call(__NR_exit_group, 127);
    }
}

} // extern "C"
