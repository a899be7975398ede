# Cross-builds the Windows programs from Linux with MinGW-w64 (posix threads), and runs what
# the build and the tests run through Wine.
#   cmake -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/x86_64-w64-mingw32.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(remtools_mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${remtools_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${remtools_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${remtools_mingw}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${remtools_mingw})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(REMTOOLS_WINE64 NAMES wine64 PATHS /usr/lib/wine /usr/lib64/wine NO_DEFAULT_PATH)
find_program(REMTOOLS_WINE64 NAMES wine64 wine)
if(REMTOOLS_WINE64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${REMTOOLS_WINE64})
endif()
