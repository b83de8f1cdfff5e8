# Cross-builds vsdiag for Linux on AArch64 with Debian's g++-aarch64-linux-gnu,
# and runs what it builds (the tests too) under qemu-user:
#   cmake -S . -B build-aarch64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(triplet aarch64-linux-gnu)
find_program(CMAKE_C_COMPILER NAMES ${triplet}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${triplet}-g++ REQUIRED)

set(CMAKE_FIND_ROOT_PATH /usr/${triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# qemu-user finds the target's dynamic loader and libraries under -L.
find_program(VSDIAG_QEMU NAMES qemu-aarch64 qemu-aarch64-static)
if(VSDIAG_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VSDIAG_QEMU} -L /usr/${triplet})
endif()
