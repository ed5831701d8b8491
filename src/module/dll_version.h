// DllGetVersion's view of the system. Internal to synlib.
#ifndef SYNLIB_SRC_MODULE_DLL_VERSION_H
#define SYNLIB_SRC_MODULE_DLL_VERSION_H

#include <cstdint>

#include "platform/system.h"

// The room for the library's file name, its NUL included.
constexpr std::uint32_t kModuleFileNameChars = 261;

// How DllGetVersion names the library's own file: getModulePath, unless a
// test has put another function here (and puts it back after).
typedef std::uint32_t (*ModuleFileNameQuery)(ModuleHandle module, char* path, std::uint32_t size);
extern ModuleFileNameQuery moduleFileNameQuery;

#endif
