# Cross build for 32-bit x86 Linux (i686) with Debian's cross compiler; an x86-64 kernel runs
# the programs and tests without an emulator. GMP and GoogleTest come from Debian's i386 packages.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
# GCC unless a compiler is given; for Clang: -DCMAKE_CXX_COMPILER=clang++
# -DCMAKE_CXX_COMPILER_TARGET=i686-linux-gnu.
if(NOT CMAKE_CXX_COMPILER)
  set(CMAKE_CXX_COMPILER i686-linux-gnu-g++)
endif()
set(CMAKE_FIND_ROOT_PATH /usr/i686-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
# The Debian architecture of the packages CPack makes.
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE i386)
