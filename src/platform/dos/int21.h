#pragma once

#include <cstdint>

// The DOS services the tool uses, called through INT 21h. A .COM program
// has one segment for code, data and stack, so DS and ES always hold it and
// a pointer's low 16 bits are its offset there.

namespace mvmodal::platform::dos {

struct registers {
    std::uint16_t ax;
    std::uint16_t bx;
    std::uint16_t cx;
    std::uint16_t dx;
};

// True when DOS answered without the carry flag, that is, without an error.
inline bool int21(registers& r) noexcept {
    bool failed;
    asm volatile("int $0x21"
                 : "+a"(r.ax), "+b"(r.bx), "+c"(r.cx), "+d"(r.dx), "=@ccc"(failed)
                 :
                 : "memory");
    return !failed;
}

// The same for a call that also takes SI, as 6C00h takes the path.
inline bool int21(registers& r, std::uint16_t si) noexcept {
    bool failed;
    asm volatile("int $0x21"
                 : "+a"(r.ax), "+b"(r.bx), "+c"(r.cx), "+d"(r.dx), "+S"(si), "=@ccc"(failed)
                 :
                 : "memory");
    return !failed;
}

inline std::uint16_t offset_of(const void* p) noexcept {
    return static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(p));
}

struct far_address {
    std::uint16_t offset;
    std::uint16_t segment;
};

// 35h hands the vector back in ES, which the compiler expects to be DS.
inline far_address interrupt_vector(std::uint8_t number) noexcept {
    far_address vector;
    asm volatile("pushw %%es\n\t"
                 "int $0x21\n\t"
                 "movw %%es, %%dx\n\t"
                 "popw %%es"
                 : "=b"(vector.offset), "=d"(vector.segment)
                 : "a"(static_cast<std::uint16_t>(0x3500u | number))
                 : "memory");
    return vector;
}

// 25h takes the new vector in DS:DX.
inline void set_interrupt_vector(std::uint8_t number, far_address vector) noexcept {
    asm volatile("pushw %%ds\n\t"
                 "movw %%bx, %%ds\n\t"
                 "int $0x21\n\t"
                 "popw %%ds"
                 :
                 : "a"(static_cast<std::uint16_t>(0x2500u | number)),
                   "d"(vector.offset), "b"(vector.segment)
                 : "memory");
}

// An interrupt handler inside the program's own segment.
inline far_address own_handler(const void* code) noexcept {
    std::uint16_t segment;
    asm("movw %%cs, %0" : "=r"(segment));
    return {offset_of(code), segment};
}

// Handlers that the start-up code and the file access install.
extern "C" char mvmodal_dos_ignore_break[];
extern "C" char mvmodal_dos_fail_critical[];

inline constexpr std::uint8_t break_vector = 0x23;
inline constexpr std::uint8_t critical_error_vector = 0x24;

} // namespace mvmodal::platform::dos
