# Cross-builds for 64-bit Arm Linux (Debian arm64), tests under qemu-aarch64.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(mvmodal_gnu_triple aarch64-linux-gnu)
set(mvmodal_qemu_cpu aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
