// Finding functions in other libraries, over dlopen and dlsym.
#include <dlfcn.h>
#include <link.h>

#include <cstring>
#include <new>

#include "kerna.h"

DllDesc::DllDesc(const char* libraryName, bool bindNow) : library(nullptr) {
  if (libraryName == nullptr) return;
  void* handle = dlopen(libraryName, (bindNow ? RTLD_NOW : RTLD_LAZY) | RTLD_LOCAL);
  if (handle == nullptr) return;
  library = new (std::nothrow) LibraryDesc(handle);
  if (library == nullptr) dlclose(handle);
}

DllDesc::~DllDesc() { delete library; }

LibraryDesc::~LibraryDesc() { dlclose(handle); }

void* LibraryDesc::getMethod(const char* name, bool ownExportsOnly) {
  if (name == nullptr) return nullptr;
  void* address = dlsym(handle, name);
  if (address == nullptr || !ownExportsOnly) return address;
  // dlsym also searches the library's dependencies: keep the address only
  // when the object that holds it is the library itself.
  link_map* own = nullptr;
  Dl_info found;
  if (dlinfo(handle, RTLD_DI_LINKMAP, &own) != 0 || own == nullptr) return nullptr;
  if (dladdr(address, &found) == 0 || found.dli_fname == nullptr) return nullptr;
  return std::strcmp(found.dli_fname, own->l_name) == 0 ? address : nullptr;
}
