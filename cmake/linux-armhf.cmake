# Cross-builds for 32-bit Arm Linux with hard float (Debian armhf), tests under qemu-arm.
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(mvmodal_gnu_triple arm-linux-gnueabihf)
set(mvmodal_qemu_cpu arm)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
