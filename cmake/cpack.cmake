# Packaging with CPack, from the installation rules in install.cmake.
#
#   Linux:   cpack --config <build>/CPackConfig.cmake -G DEB
#            one Debian package: libraries, headers, the CMake and pkg-config
#            files, the tool and the documentation, installed under /usr.
#   Windows: cpack --config <build>/CPackConfig.cmake -G ZIP
#            one archive of the installed tree: bin/ with the DLLs, the tool
#            and the compiler runtime, lib/ with the import libraries and the
#            CMake and pkg-config files, include/.
#
# The version comes from project(), the one source of truth.

set(CPACK_PACKAGE_NAME synlib)
set(CPACK_PACKAGE_VENDOR "The synlib developers")
set(SYNLIB_PACKAGE_MAINTAINER "synlib maintainers <maintainers@synlib.invalid>"
    CACHE STRING "The Maintainer field of the packages")
set(CPACK_PACKAGE_CONTACT "${SYNLIB_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${SYNLIB_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Grammar library for table-driven LL(1) parsing")
set(CPACK_PACKAGE_DESCRIPTION
    "synlib holds the grammar of a programming language in memory. A grammar\n\
compiler builds it through builder functions and saves it as a compiled\n\
grammar file; a parser loads that file into its own symbol array and keyword\n\
table and asks the library for the rule of a lookahead, the alternatives of\n\
an ambiguous cell, the right-hand side of a rule and the expansion function\n\
of an element.\n\
.\n\
This package holds the shared library, the platform library kerna, the C++\n\
headers, the CMake package and pkg-config file, the synlib command-line tool\n\
and the user guide.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VERSION_MAJOR ${PROJECT_VERSION_MAJOR})
set(CPACK_PACKAGE_VERSION_MINOR ${PROJECT_VERSION_MINOR})
set(CPACK_PACKAGE_VERSION_PATCH ${PROJECT_VERSION_PATCH})
set(CPACK_PACKAGE_INSTALL_DIRECTORY synlib)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
set(CPACK_SOURCE_IGNORE_FILES "/build/;/\\\\.git/;/\\\\.cache/")

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win32)
  set(CPACK_PACKAGE_FILE_NAME ${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-${CPACK_SYSTEM_NAME})
  # The archive unpacks into one folder named like the archive.
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_PACKAGE_NAME synlib)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_VERSION ${PROJECT_VERSION})
  set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
  set(CPACK_DEBIAN_PACKAGE_SECTION libdevel)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # Debug information stays in the build tree, as Debian packages do it.
  set(CPACK_STRIP_FILES ON)
  # Dependencies are read from the installed ELF files by dpkg-shlibdeps;
  # libkerna, which libsynlib needs, ships in this same package.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
endif()

include(CPack)
