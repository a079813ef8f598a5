# What every cross build shares: headers, libraries and packages come from
# the target's own folder alone, programs from the build machine.
# A toolchain file sets CMAKE_FIND_ROOT_PATH, then includes this.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
