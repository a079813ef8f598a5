# Builds MVMODAL.wasm and MVSHOW.wasm, modules of WASI preview 1, with
# clang 14 for wasm32 and wasm-ld (Debian's clang-14 and lld-14). No WASI C
# library and no sysroot: src/platform/wasi imports the calls it makes by
# name and brings its own entry. The C++ headers the freestanding code
# includes (<optional>, <span>, <string_view>) are libstdc++'s, with the
# configuration of a 32-bit target from Debian's i686 cross compiler, which
# the DOS build needs anyway: templates and constants only, nothing of
# either library is linked.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR wasm32)
set(MVMODAL_WASI ON)

set(CMAKE_CXX_COMPILER clang++-14)
set(CMAKE_CXX_COMPILER_TARGET wasm32-unknown-unknown)
set(CMAKE_AR llvm-ar-14 CACHE FILEPATH "")
set(CMAKE_RANLIB llvm-ranlib-14 CACHE FILEPATH "")
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(CMAKE_EXECUTABLE_SUFFIX .wasm)

set(MVMODAL_WASI_CXX_HEADERS /usr/include/c++/12
    /usr/i686-linux-gnu/include/c++/12/i686-linux-gnu /usr/i686-linux-gnu/include
    CACHE STRING "The C++ headers of a 32-bit target")
list(JOIN MVMODAL_WASI_CXX_HEADERS " -isystem " header_flags)
# Linked whole (LTO), so that a virtual function no call reaches is left
# out, and with it the imports only it makes: MVSHOW's file access, which
# never writes, imports neither fd_pwrite nor fd_datasync.
set(CMAKE_CXX_FLAGS_INIT "-nostdinc++ -isystem ${header_flags} \
-fno-exceptions -fno-rtti -fno-threadsafe-statics -fno-use-cxa-atexit \
-ffunction-sections -fdata-sections \
-flto -fwhole-program-vtables -fvirtual-function-elimination")
set(CMAKE_CXX_FLAGS_RELEASE "-Oz -DNDEBUG" CACHE STRING "")
set(CMAKE_CXX_FLAGS_MINSIZEREL "-Oz -DNDEBUG" CACHE STRING "")
set(CMAKE_CXX_FLAGS_RELWITHDEBINFO "-Oz -g -DNDEBUG" CACHE STRING "")
set(CMAKE_CXX_FLAGS_DEBUG "-O1 -g" CACHE STRING "")
# The entry is exported by name; the stack is the linker's default 64 KiB.
# The link sees the header flags too, which it has no use for.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-nostdlib -Wl,--no-entry -Wl,--gc-sections \
-Wl,--strip-all -Wno-unused-command-line-argument -flto")
