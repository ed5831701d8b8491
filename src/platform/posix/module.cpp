// The module's place in the process: its instance handle, the entry
// routine's call at load, and the file name of a loaded object.
#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>

#include "module/identity.h"
#include "system.h"

namespace {

// Its address stands for the library: the instance handle, which
// GetModuleFileNameA turns back into the library's path.
const char instanceAnchor = 0;

// Runs when the library (or a program holding its objects) is loaded,
// after the identity record was filled by constant initialisation.
__attribute__((constructor)) void attachProcess() {
  DllMain(const_cast<char*>(&instanceAnchor), DLL_PROCESS_ATTACH, nullptr);
}

DWORD copyName(const char* name, LPSTR fileName, DWORD size) {
  const std::size_t length = std::strlen(name);
  if (length < size) {
    std::memcpy(fileName, name, length + 1);
    return static_cast<DWORD>(length);
  }
  std::memcpy(fileName, name, size - 1);
  fileName[size - 1] = '\0';
  return size;
}

}  // namespace

BOOL DisableThreadLibraryCalls(HMODULE) { return TRUE; }

DWORD GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size) {
  if (fileName == nullptr || size == 0) return 0;
  char path[PATH_MAX];
  if (module == nullptr) {
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return 0;
    path[length] = '\0';
    return copyName(path, fileName, size);
  }
  Dl_info info;
  if (dladdr(module, &info) == 0 || info.dli_fname == nullptr || info.dli_fname[0] == '\0') {
    return 0;
  }
  // The loader keeps the name an object was loaded by, which may be
  // relative; Windows answers full paths.
  if (info.dli_fname[0] != '/' && realpath(info.dli_fname, path) != nullptr) {
    return copyName(path, fileName, size);
  }
  return copyName(info.dli_fname, fileName, size);
}
