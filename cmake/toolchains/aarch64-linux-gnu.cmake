# Cross build for 64-bit ARM Linux with Debian's cross compilers; the tests run under qemu-user.
# The target's GMP and GoogleTest come from Debian's arm64 packages (multiarch).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
# GCC unless a compiler is given; for Clang: -DCMAKE_CXX_COMPILER=clang++
# -DCMAKE_CXX_COMPILER_TARGET=aarch64-linux-gnu.
if(NOT CMAKE_CXX_COMPILER)
  set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
# The Debian architecture of the packages CPack makes.
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
