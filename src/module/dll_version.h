// DllGetVersion's view of the system. Internal to synlib.
#ifndef SYNLIB_SRC_MODULE_DLL_VERSION_H
#define SYNLIB_SRC_MODULE_DLL_VERSION_H

#include "system.h"

// The room for the library's file name, its NUL included.
constexpr DWORD kModuleFileNameChars = 261;

// How DllGetVersion names the library's own file: GetModuleFileNameA,
// unless a test has put another function here (and puts it back after).
typedef DWORD(WINAPI* ModuleFileNameQuery)(HMODULE module, LPSTR fileName, DWORD size);
extern ModuleFileNameQuery moduleFileNameQuery;

#endif
