# Installation, the CMake package, the pkg-config file and packaging.
#
# `cmake --install <build> --prefix <dir>` lays out, in the GNUInstallDirs
# places:
#   bin/      the synlib tool (and, on Windows, synlib.dll and kerna.dll)
#   lib/      libsynlib and libkerna (on Windows their import libraries)
#   include/  synlib.h, synlib/*.h and kerna.h
#   lib/cmake/synlib/   synlibConfig.cmake, synlibConfigVersion.cmake and
#                       the exported targets synlib::synlib and synlib::kerna
#   lib/pkgconfig/      synlib.pc
#   share/doc/synlib/   the user documentation
#
# Everything installed finds everything else relative to its own place, so
# the tree may be moved or unpacked anywhere: the exported targets and the
# pkg-config file compute their prefix from their own location, and the
# libraries and the tool carry $ORIGIN-relative run paths.
#
# Only the shared libraries are installed. The object library synlib_objects
# and the white-box archive synlib_internal are build-tree helpers.

include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(SYNLIB_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/synlib
    CACHE STRING "Where synlibConfig.cmake is installed, relative to the prefix")
set(SYNLIB_INSTALL_PKGCONFIGDIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig
    CACHE STRING "Where synlib.pc is installed, relative to the prefix")
option(SYNLIB_INSTALL_RPATH "Give installed ELF files run paths relative to themselves" ON)

# --- Run paths -------------------------------------------------------------
# libsynlib needs libkerna beside it; the tool needs both one folder up. With
# $ORIGIN the installed tree works wherever it lands, including /usr.
if(NOT WIN32 AND NOT APPLE AND SYNLIB_INSTALL_RPATH)
  file(RELATIVE_PATH _synlib_bin_to_lib
       ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR} ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR})
  set_target_properties(synlib PROPERTIES INSTALL_RPATH "$ORIGIN")
  if(TARGET synlib_tool)
    set_target_properties(synlib_tool PROPERTIES INSTALL_RPATH "$ORIGIN/${_synlib_bin_to_lib}")
  endif()
endif()

# --- Libraries and the exported targets -------------------------------------
set_target_properties(synlib PROPERTIES EXPORT_NAME synlib)
set_target_properties(kerna PROPERTIES EXPORT_NAME kerna)

install(TARGETS synlib kerna
  EXPORT synlibTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Runtime
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Runtime
          NAMELINK_COMPONENT Development
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Development)

if(TARGET synlib_tool)
  install(TARGETS synlib_tool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Tools)
endif()

# --- Public headers ----------------------------------------------------------
# synlib.h includes <kerna.h>, so both land in the one include folder.
install(FILES ${PROJECT_SOURCE_DIR}/include/synlib.h ${PROJECT_SOURCE_DIR}/kerna/include/kerna.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT Development)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/synlib
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT Development
  FILES_MATCHING PATTERN "*.h")

# --- CMake package -----------------------------------------------------------
install(EXPORT synlibTargets
  NAMESPACE synlib::
  DESTINATION ${SYNLIB_INSTALL_CMAKEDIR}
  COMPONENT Development)

configure_package_config_file(
  ${CMAKE_CURRENT_LIST_DIR}/synlibConfig.cmake.in
  ${PROJECT_BINARY_DIR}/package/synlibConfig.cmake
  INSTALL_DESTINATION ${SYNLIB_INSTALL_CMAKEDIR}
  NO_SET_AND_CHECK_MACRO)
# Version 5.x.y.z satisfies a request for 5 or any 5.* not newer than it;
# a 32-bit package is not offered to a 64-bit consumer, nor the reverse.
write_basic_package_version_file(
  ${PROJECT_BINARY_DIR}/package/synlibConfigVersion.cmake
  VERSION ${PROJECT_VERSION}
  COMPATIBILITY SameMajorVersion)
install(FILES
  ${PROJECT_BINARY_DIR}/package/synlibConfig.cmake
  ${PROJECT_BINARY_DIR}/package/synlibConfigVersion.cmake
  DESTINATION ${SYNLIB_INSTALL_CMAKEDIR}
  COMPONENT Development)

# --- pkg-config --------------------------------------------------------------
# The prefix is computed from the .pc file's own folder (${pcfiledir}), so a
# moved tree still answers the right paths.
file(RELATIVE_PATH SYNLIB_PC_TO_PREFIX
     ${CMAKE_INSTALL_PREFIX}/${SYNLIB_INSTALL_PKGCONFIGDIR} ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" SYNLIB_PC_TO_PREFIX "${SYNLIB_PC_TO_PREFIX}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/synlib.pc.in ${PROJECT_BINARY_DIR}/package/synlib.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/package/synlib.pc
  DESTINATION ${SYNLIB_INSTALL_PKGCONFIGDIR} COMPONENT Development)

# --- Windows runtime -----------------------------------------------------------
# A MinGW build needs the compiler's runtime DLLs beside synlib.dll and the
# tool; they are shipped with them so the unpacked ZIP runs as it is.
if(WIN32 AND MINGW)
  foreach(_synlib_dll libgcc_s_dw2-1.dll libgcc_s_seh-1.dll libstdc++-6.dll libwinpthread-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${_synlib_dll}
      OUTPUT_VARIABLE _synlib_dll_path OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(IS_ABSOLUTE "${_synlib_dll_path}" AND EXISTS "${_synlib_dll_path}")
      install(FILES ${_synlib_dll_path} DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Runtime)
    endif()
  endforeach()
endif()

# --- Documentation -------------------------------------------------------------
# The user guides are installed; `cmake --build <dir> --target docs` makes
# the API reference with Doxygen (not part of the default build).
if(EXISTS ${PROJECT_SOURCE_DIR}/docs/CMakeLists.txt)
  add_subdirectory(${PROJECT_SOURCE_DIR}/docs ${PROJECT_BINARY_DIR}/docs)
endif()

include(${CMAKE_CURRENT_LIST_DIR}/cpack.cmake)
