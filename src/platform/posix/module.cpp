// The module's place in the process: the entry routine's call at load, and
// the path of a loaded object.
#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/system.h"

namespace {

// Its address stands for the library: the module handle, which
// getModulePath turns back into the library's path.
const char moduleAnchor = 0;

// Runs when the library (or a program holding its objects) is loaded,
// after the identity record was filled by constant initialisation.
__attribute__((constructor)) void attachProcess() {
  enterModule(const_cast<char*>(&moduleAnchor), kProcessAttach);
}

std::uint32_t copyPath(const char* from, char* path, std::uint32_t size) {
  const std::size_t length = std::strlen(from);
  if (length < size) {
    std::memcpy(path, from, length + 1);
    return static_cast<std::uint32_t>(length);
  }
  std::memcpy(path, from, size - 1);
  path[size - 1] = '\0';
  return size;
}

}  // namespace

// Nothing calls the entry routine for threads here.
void disableThreadNotifications(ModuleHandle) {}

std::uint32_t getModulePath(ModuleHandle module, char* path, std::uint32_t size) {
  if (path == nullptr || size == 0) return 0;
  char found[PATH_MAX];
  if (module == nullptr) {
    const ssize_t length = readlink("/proc/self/exe", found, sizeof found - 1);
    if (length <= 0) return 0;
    found[length] = '\0';
    return copyPath(found, path, size);
  }
  Dl_info info;
  if (dladdr(module, &info) == 0 || info.dli_fname == nullptr || info.dli_fname[0] == '\0') {
    return 0;
  }
  // The loader keeps the name an object was loaded by, which may be
  // relative; the answer is a full path.
  if (info.dli_fname[0] != '/' && realpath(info.dli_fname, found) != nullptr) {
    return copyPath(found, path, size);
  }
  return copyPath(info.dli_fname, path, size);
}
