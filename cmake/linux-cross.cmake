# Cross-builds MVMODAL for Linux on another processor with Debian's GNU
# cross compiler, and runs what it builds (tests included) under qemu-user.
# The preset names the target by its Debian architecture, in
# MVMODAL_DEBIAN_ARCH; the table gives the rest.
set(CMAKE_SYSTEM_NAME Linux)

# Debian architecture, the compilers' prefix (which names the target's
# folder under /usr too), qemu's name for the processor, CMake's name for
# it, and the build machines that run it natively, if any.
set(mvmodal_linux_targets
    "arm64    aarch64-linux-gnu        aarch64  aarch64  -"
    "armel    arm-linux-gnueabi        arm      armv5tel -"
    "armhf    arm-linux-gnueabihf      arm      armv7l   -"
    "i386     i686-linux-gnu           i386     i686     x86_64"
    "mips64el mips64el-linux-gnuabi64  mips64el mips64   -"
    "ppc64el  powerpc64le-linux-gnu    ppc64le  ppc64le  -"
    "riscv64  riscv64-linux-gnu        riscv64  riscv64  -"
    "s390x    s390x-linux-gnu          s390x    s390x    -")

# try_compile reads this file anew, with only the variables listed here.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES MVMODAL_DEBIAN_ARCH)
foreach(row IN LISTS mvmodal_linux_targets)
    string(REGEX REPLACE " +" ";" row "${row}")
    list(GET row 0 arch)
    if(arch STREQUAL "${MVMODAL_DEBIAN_ARCH}")
        list(GET row 1 mvmodal_gnu_triple)
        list(GET row 2 mvmodal_qemu_cpu)
        list(GET row 3 CMAKE_SYSTEM_PROCESSOR)
        list(GET row 4 mvmodal_native_on)
    endif()
endforeach()
if(NOT mvmodal_gnu_triple)
    message(FATAL_ERROR "MVMODAL_DEBIAN_ARCH is \"${MVMODAL_DEBIAN_ARCH}\", not one of "
                        "the Linux targets in ${CMAKE_CURRENT_LIST_FILE}")
endif()

set(CMAKE_C_COMPILER ${mvmodal_gnu_triple}-gcc)
set(CMAKE_CXX_COMPILER ${mvmodal_gnu_triple}-g++)
# The build machine's GoogleTest is for the build machine: the tests build
# GoogleTest from its sources instead.
set(CMAKE_FIND_ROOT_PATH /usr/${mvmodal_gnu_triple})
include(${CMAKE_CURRENT_LIST_DIR}/cross.cmake)

# Everything static, the tests too: qemu's -L would find the target's
# libraries in its folder, but the loader then takes what the machine's own
# library cache names, and an amd64 machine with 32-bit libraries installed
# hands an i386 test its own, mismatched C library (fork then hangs).
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

# A processor the build machine runs by itself (i386 on amd64) needs no
# emulator: the tools and tests run natively, strace and all.
if(NOT CMAKE_HOST_SYSTEM_PROCESSOR STREQUAL mvmodal_native_on)
    find_program(MVMODAL_QEMU qemu-${mvmodal_qemu_cpu}-static REQUIRED)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${MVMODAL_QEMU})
endif()
