# Installation, the CMake package, the pkg-config file and packaging.
#
# `cmake --install <build> --prefix <dir>` lays out, in the GNUInstallDirs
# places:
#   bin/      the synlib tool (and, on Windows, synlib.dll and kerna.dll)
#   lib/      libsynlib and libkerna (on Windows their import libraries)
#   include/  synlib.h, synlib/*.h and kerna.h
#   lib/cmake/synlib/   synlibConfig.cmake, synlibConfigVersion.cmake, the
#                       exported targets synlib::synlib, synlib::kerna and
#                       (with the tool) synlib::parser, synlib::compiler and
#                       synlib::tool, and
#                       synlib_add_grammar (synlibGrammar.cmake)
#   lib/pkgconfig/      synlib.pc, synlib-parser.pc and synlib-compiler.pc
#   share/doc/synlib/   the user documentation
#
# Everything installed finds everything else relative to its own place, so
# the tree may be moved or unpacked anywhere: the exported targets and the
# pkg-config file compute their prefix from their own location, and the
# libraries and the tool carry $ORIGIN-relative run paths.
#
# Only the shared libraries are installed, synlib as it ships: in a build
# with tests the file of synlib_shipped, without the fault injection of the
# test build that the build's own programs use (src/CMakeLists.txt). The
# object libraries and the white-box archive synlib_internal are build-tree
# helpers.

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
  if(TARGET synlib_shipped)
    set_target_properties(synlib_shipped PROPERTIES INSTALL_RPATH "$ORIGIN")
  endif()
  foreach(_library synlib_parser synlib_compiler)
    if(TARGET ${_library})
      set_target_properties(${_library} PROPERTIES INSTALL_RPATH "$ORIGIN")
    endif()
  endforeach()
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
# In a build with tests the build's synlib is its test build (src/
# CMakeLists.txt). What is installed in its place is synlib as it ships:
# the same file names and SONAME, so the exported target and everything
# built against the test build (the parser runtime, the tool) take it as
# theirs.
if(TARGET synlib_shipped)
  if(WIN32)
    install(PROGRAMS $<TARGET_FILE:synlib_shipped>
      DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Runtime)
    install(FILES $<TARGET_LINKER_FILE:synlib_shipped>
      DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Development)
  else()
    install(PROGRAMS $<TARGET_FILE:synlib_shipped>
      DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Runtime)
  endif()
endif()

# The parser runtime and the grammar compiler, synlib::parser and
# synlib::compiler (built with the tool and its parts).
if(TARGET synlib_parser AND TARGET synlib_compiler)
  set_target_properties(synlib_parser PROPERTIES EXPORT_NAME parser)
  set_target_properties(synlib_compiler PROPERTIES EXPORT_NAME compiler)
  install(TARGETS synlib_parser synlib_compiler
    EXPORT synlibTargets
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Runtime
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Runtime
            NAMELINK_COMPONENT Development
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Development)
endif()

# The tool is exported too, as synlib::tool, for build rules that compile
# grammars (add_custom_command(COMMAND synlib::tool compile ...)).
if(TARGET synlib_tool)
  set_target_properties(synlib_tool PROPERTIES EXPORT_NAME tool)
  install(TARGETS synlib_tool EXPORT synlibTargets
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Tools)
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
  ${CMAKE_CURRENT_LIST_DIR}/synlibGrammar.cmake
  ${CMAKE_CURRENT_LIST_DIR}/synlibEmbed.cmake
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
if(TARGET synlib_parser AND TARGET synlib_compiler)
  foreach(_package synlib-parser synlib-compiler)
    configure_file(${CMAKE_CURRENT_LIST_DIR}/${_package}.pc.in
                   ${PROJECT_BINARY_DIR}/package/${_package}.pc @ONLY)
    install(FILES ${PROJECT_BINARY_DIR}/package/${_package}.pc
      DESTINATION ${SYNLIB_INSTALL_PKGCONFIGDIR} COMPONENT Development)
  endforeach()
endif()

# --- Windows runtime -----------------------------------------------------------
# A MinGW build may need the compiler's runtime DLLs (libstdc++, libgcc,
# winpthread) beside synlib.dll and the tool. At install time the imports of
# the installed DLLs and executables are read with objdump, and every import
# that the compiler ships is copied into bin/, its debug sections stripped,
# so the unpacked tree runs as it is. A build that links the runtime
# statically imports none of them and gets none.
if(WIN32 AND MINGW AND CMAKE_OBJDUMP)
  install(CODE "
    set(SYNLIB_RUNTIME_OBJDUMP [[${CMAKE_OBJDUMP}]])
    set(SYNLIB_RUNTIME_STRIP [[${CMAKE_STRIP}]])
    set(SYNLIB_RUNTIME_CXX [[${CMAKE_CXX_COMPILER}]])
    set(SYNLIB_RUNTIME_BINDIR [[${CMAKE_INSTALL_BINDIR}]])"
    COMPONENT Runtime)
  install(CODE [[
    set(_bin "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${SYNLIB_RUNTIME_BINDIR}")
    file(GLOB _pending "${_bin}/*.dll" "${_bin}/*.exe")
    set(_seen "")
    while(_pending)
      list(POP_FRONT _pending _file)
      execute_process(COMMAND "${SYNLIB_RUNTIME_OBJDUMP}" -p "${_file}"
        OUTPUT_VARIABLE _dump ERROR_QUIET)
      string(REGEX MATCHALL "DLL Name: [^
]+" _imports "${_dump}")
      foreach(_import IN LISTS _imports)
        string(REGEX REPLACE "DLL Name: " "" _dll "${_import}")
        string(TOLOWER "${_dll}" _key)
        list(FIND _seen "${_key}" _index)
        if(NOT _index EQUAL -1 OR EXISTS "${_bin}/${_dll}")
          continue()
        endif()
        list(APPEND _seen "${_key}")
        execute_process(COMMAND "${SYNLIB_RUNTIME_CXX}" -print-file-name=${_dll}
          OUTPUT_VARIABLE _found OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
        if(IS_ABSOLUTE "${_found}" AND EXISTS "${_found}")
          message(STATUS "Installing runtime: ${_bin}/${_dll}")
          file(COPY "${_found}" DESTINATION "${_bin}")
          if(SYNLIB_RUNTIME_STRIP)
            execute_process(COMMAND "${SYNLIB_RUNTIME_STRIP}" --strip-debug "${_bin}/${_dll}")
          endif()
          list(APPEND _pending "${_bin}/${_dll}")
        endif()
      endforeach()
    endwhile()
    ]]
    COMPONENT Runtime)
endif()

# --- Documentation -------------------------------------------------------------
# The user guides are installed; `cmake --build <dir> --target docs` makes
# the API reference with Doxygen (not part of the default build).
if(EXISTS ${PROJECT_SOURCE_DIR}/docs/CMakeLists.txt)
  add_subdirectory(${PROJECT_SOURCE_DIR}/docs ${PROJECT_BINARY_DIR}/docs)
endif()

include(${CMAKE_CURRENT_LIST_DIR}/cpack.cmake)
