# Cross-builds for big-endian IBM Z Linux (Debian s390x), tests under qemu-s390x.
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(mvmodal_gnu_triple s390x-linux-gnu)
set(mvmodal_qemu_cpu s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
