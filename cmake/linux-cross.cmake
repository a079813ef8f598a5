# Cross-builds MVMODAL for Linux on another processor with Debian's GNU
# cross compilers, and runs what it builds (tests included) under qemu-user.
# Each processor's toolchain file sets CMAKE_SYSTEM_PROCESSOR,
# mvmodal_gnu_triple (the compilers' prefix, which names the target's
# folder under /usr too) and mvmodal_qemu_cpu (qemu's name for the
# processor), then includes this.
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

# MVMODAL is static and needs no libraries; the tests link the target's C++
# library dynamically, which qemu finds under -L.
find_program(MVMODAL_QEMU qemu-${mvmodal_qemu_cpu}-static REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${MVMODAL_QEMU} -L /usr/${mvmodal_gnu_triple})
