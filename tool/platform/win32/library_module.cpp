/*
 * Asks Windows for the path of synlib.dll if it is already loaded, without loading it.
 */
#include "library_module.h"

#include <windows.h>

namespace synlib {

std::string findLibraryFile() {
  HMODULE module = GetModuleHandleA("synlib.dll");
  if (module == nullptr) return {};
  char path[MAX_PATH + 1];
  DWORD length = GetModuleFileNameA(module, path, MAX_PATH);
  // A length of MAX_PATH means the path was cut short.
  if (length == 0 || length >= MAX_PATH) return {};
  return std::string(path, length);
}

}  // namespace synlib
