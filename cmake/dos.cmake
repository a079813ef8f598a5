# Cross-builds MVMODAL.COM, a real-mode DOS program, with Debian's i686 cross
# compiler: -m16 makes it emit 32-bit code that runs in a 16-bit segment. The
# cross compiler, not g++-multilib, because gcc-multilib conflicts in Debian
# with every cross compiler, and CI needs those for the Linux architectures.
# No C or C++ runtime and no libgcc: src/platform/dos brings the start-up
# code and the few functions the compiler calls. Without libgcc, a 64-bit
# division anywhere fails the link.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i386)
set(MVMODAL_DOS ON)

set(CMAKE_CXX_COMPILER i686-linux-gnu-g++)
set(CMAKE_OBJCOPY i686-linux-gnu-objcopy CACHE FILEPATH "objcopy for the DOS image")
# The compiler cannot link a test program without the project's linker script.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

# Freestanding, as small as it gets, and nothing that needs a runtime: no
# exceptions, RTTI, thread-safe statics, atexit, stack protector or unwind
# tables. Plain loops in memcpy and the like must not become calls to
# memcpy; 4-byte stack alignment is all a 386 wants.
set(CMAKE_CXX_FLAGS_INIT "-m16 -march=i386 -ffreestanding -fno-pie \
-fno-exceptions -fno-rtti -fno-threadsafe-statics -fno-use-cxa-atexit \
-fno-stack-protector -fno-asynchronous-unwind-tables \
-fno-tree-loop-distribute-patterns -mpreferred-stack-boundary=2 \
-ffunction-sections -fdata-sections")
# -Os for every build type: CMake's own Release flags bring -O3, which it
# appends to any *_INIT flags, so these are set before it looks.
set(CMAKE_CXX_FLAGS_RELEASE "-Os -DNDEBUG" CACHE STRING "")
set(CMAKE_CXX_FLAGS_MINSIZEREL "-Os -DNDEBUG" CACHE STRING "")
set(CMAKE_CXX_FLAGS_RELWITHDEBINFO "-Os -g -DNDEBUG" CACHE STRING "")
set(CMAKE_CXX_FLAGS_DEBUG "-Os -g" CACHE STRING "")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-m16 -nostdlib -static -no-pie \
-Wl,--gc-sections -Wl,--build-id=none -Wl,--no-warn-rwx-segments")

include(${CMAKE_CURRENT_LIST_DIR}/cross.cmake)
