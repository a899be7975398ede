# Cross build for 64-bit IBM Z Linux (s390x), the big-endian target, with Debian's cross
# compilers; the tests run under qemu-user. The target's GMP comes from Debian's s390x packages,
# unpacked rather than installed (.ci/run tells why), and GoogleTest from its sources.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(CMAKE_LIBRARY_ARCHITECTURE s390x-linux-gnu)
# GCC unless a compiler is given; for Clang: -DCMAKE_CXX_COMPILER=clang++
# -DCMAKE_CXX_COMPILER_TARGET=s390x-linux-gnu.
if(NOT CMAKE_CXX_COMPILER)
  set(CMAKE_CXX_COMPILER s390x-linux-gnu-g++)
endif()
# The loader and the C library come from the cross toolchain together: where Debian's s390x
# C library is installed too (multiarch), the loader alone would take that one, another build of
# glibc, and such a pair aborts every program as it starts ("stack smashing detected").
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-s390x -L /usr/s390x-linux-gnu -E
    LD_LIBRARY_PATH=/usr/s390x-linux-gnu/lib)
set(CMAKE_FIND_ROOT_PATH /usr/s390x-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
# The Debian architecture of the packages CPack makes.
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE s390x)
