# Cross-builds MVMODAL for Linux on another processor with Debian's GNU
# cross compilers, and runs what it builds (tests included) under qemu-user.
# Each processor's toolchain file sets CMAKE_SYSTEM_PROCESSOR,
# mvmodal_gnu_triple (the compilers' prefix, which names the target's
# folder under /usr too) and mvmodal_qemu_cpu (qemu's name for the
# processor) and, where some build machine runs it natively,
# mvmodal_native_on (those machines' processors), then includes this.
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${mvmodal_gnu_triple}-gcc)
set(CMAKE_CXX_COMPILER ${mvmodal_gnu_triple}-g++)

# Headers, libraries and packages come from the target's folder alone: the
# build machine's GoogleTest is for the build machine, so the tests build
# GoogleTest from its sources instead.
set(CMAKE_FIND_ROOT_PATH /usr/${mvmodal_gnu_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Everything static, the tests too: qemu's -L would find the target's
# libraries in its folder, but the loader then takes what the machine's own
# library cache names, and an amd64 machine with 32-bit libraries installed
# hands an i386 test its own, mismatched C library (fork then hangs).
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

# A processor the build machine runs by itself (i386 on amd64) needs no
# emulator: the tools and tests run natively, strace and all.
if(NOT CMAKE_HOST_SYSTEM_PROCESSOR IN_LIST mvmodal_native_on)
    find_program(MVMODAL_QEMU qemu-${mvmodal_qemu_cpu}-static REQUIRED)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${MVMODAL_QEMU})
endif()
