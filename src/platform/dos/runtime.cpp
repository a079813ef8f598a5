// What the compiler calls on its own: copies, fills and comparisons, and the
// slot of a pure virtual function. Nothing else of a C or C++ runtime is
// linked. The build keeps the compiler from turning these loops back into
// calls of themselves (-fno-tree-loop-distribute-patterns).

#include <cstddef>

extern "C" {

void* memcpy(void* destination, const void* source, std::size_t size) noexcept {
    auto* to = static_cast<unsigned char*>(destination);
    const auto* from = static_cast<const unsigned char*>(source);
    while (size-- > 0) {
        *to++ = *from++;
    }
    return destination;
}

void* memmove(void* destination, const void* source, std::size_t size) noexcept {
    auto* to = static_cast<unsigned char*>(destination);
    const auto* from = static_cast<const unsigned char*>(source);
    if (to < from) {
        while (size-- > 0) {
            *to++ = *from++;
        }
    } else {
        while (size-- > 0) {
            to[size] = from[size];
        }
    }
    return destination;
}

void* memset(void* destination, int value, std::size_t size) noexcept {
    auto* to = static_cast<unsigned char*>(destination);
    while (size-- > 0) {
        *to++ = static_cast<unsigned char>(value);
    }
    return destination;
}

int memcmp(const void* left, const void* right, std::size_t size) noexcept {
    const auto* a = static_cast<const unsigned char*>(left);
    const auto* b = static_cast<const unsigned char*>(right);
    for (std::size_t i = 0; i < size; ++i) {
        if (a[i] != b[i]) {
            return a[i] < b[i] ? -1 : 1;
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

// Only an object under construction could call a pure virtual function,
// and the tool makes none that does: end with a status no run gives.
[[noreturn]] void __cxa_pure_virtual() noexcept {
    asm volatile("movw $0x4cff, %%ax\n\tint $0x21" ::: "ax");
    __builtin_unreachable();
}
}
