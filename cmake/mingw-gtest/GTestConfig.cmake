# GoogleTest for the MinGW cross build, built from source as part of the
# build (Debian's googletest package ships the sources, not a MinGW build).
# find_package(GTest) reaches this file through GTest_DIR, which
# cmake/mingw-i686.cmake sets; it then offers GTest::gtest and
# GTest::gtest_main as the installed package would.
set(SYNLIB_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources for the cross build")
if(NOT TARGET gtest)
  if(NOT EXISTS ${SYNLIB_GTEST_SOURCE}/CMakeLists.txt)
    set(GTest_FOUND FALSE)
    set(GTest_NOT_FOUND_MESSAGE "no GoogleTest sources in ${SYNLIB_GTEST_SOURCE} (apt-get install googletest)")
    return()
  endif()
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
  add_subdirectory(${SYNLIB_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
endif()
if(NOT TARGET GTest::gtest)
  add_library(GTest::gtest ALIAS gtest)
  add_library(GTest::gtest_main ALIAS gtest_main)
endif()
set(GTest_FOUND TRUE)
