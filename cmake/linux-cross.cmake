# Cross-builds MVMODAL for Linux on another processor with Debian's GNU
# cross compiler, and runs what it builds (tests included) under qemu-user.
# The preset names the target by its Debian architecture, in
# MVMODAL_DEBIAN_ARCH; the table of architectures (linux-architectures.txt)
# gives the rest.
set(CMAKE_SYSTEM_NAME Linux)

include(${CMAKE_CURRENT_LIST_DIR}/linux-architectures.cmake)

# try_compile reads this file anew, with only the variables listed here.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES MVMODAL_DEBIAN_ARCH)
mvmodal_linux_architecture(debian "${MVMODAL_DEBIAN_ARCH}" mvmodal_target)
if(NOT mvmodal_target_found)
    mvmodal_linux_architectures(debian known)
    list(JOIN known ", " known)
    message(FATAL_ERROR "MVMODAL_DEBIAN_ARCH is \"${MVMODAL_DEBIAN_ARCH}\", not one of "
                        "the architectures of ${mvmodal_linux_architectures_file}: ${known}")
endif()
set(mvmodal_gnu_triple ${mvmodal_target_triple})
set(CMAKE_SYSTEM_PROCESSOR ${mvmodal_target_processor})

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
if(NOT CMAKE_HOST_SYSTEM_PROCESSOR STREQUAL mvmodal_target_native_on)
    find_program(MVMODAL_QEMU qemu-${mvmodal_target_qemu}-static REQUIRED)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${MVMODAL_QEMU})
endif()
