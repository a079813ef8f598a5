# Cross-builds for 32-bit x86 Linux (Debian i386), tests under qemu-i386.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(mvmodal_gnu_triple i686-linux-gnu)
set(mvmodal_qemu_cpu i386)
set(mvmodal_native_on x86_64 AMD64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
