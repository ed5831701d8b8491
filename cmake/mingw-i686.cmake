# Cross build of the 32-bit Windows DLL with MinGW-w64; tests run under
# Wine through cmake/wine-run.sh.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(SYNLIB_MINGW_TARGET i686-w64-mingw32)
# The posix thread model: its C++ library has std::mutex and std::thread,
# which GoogleTest needs (the win32 model lacks them); its programs and
# DLLs then need libwinpthread-1.dll beside them.
set(CMAKE_C_COMPILER ${SYNLIB_MINGW_TARGET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${SYNLIB_MINGW_TARGET}-g++-posix)
set(CMAKE_RC_COMPILER ${SYNLIB_MINGW_TARGET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${SYNLIB_MINGW_TARGET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# CTest puts this in front of every test whose command is a target.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh)

# No MinGW build of GoogleTest is packaged: this package file builds it from
# the sources in /usr/src/googletest when find_package(GTest) asks.
set(GTest_DIR ${CMAKE_CURRENT_LIST_DIR}/mingw-gtest CACHE PATH "GoogleTest built from source for MinGW")
