// The slot of a pure virtual function, which a vtable of an abstract class
// names; the functions a compiler calls on its own are in
// freestanding/memory.cpp.

extern "C" {

// Only an object under construction could call a pure virtual function,
// and the tool makes none that does: end with a status no run gives.
[[noreturn]] void __cxa_pure_virtual() noexcept {
    asm volatile("movw $0x4cff, %%ax\n\tint $0x21" ::: "ax");
    __builtin_unreachable();
}
}
