// Finding functions in other libraries, over dlopen and dlsym.
#include <dlfcn.h>
#include <link.h>

#include <new>

#include "kerna.h"

DllDesc::DllDesc(const char* libraryName, bool bindNow) : library(nullptr) {
  // A null name would open the program itself, which is no library.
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
  // dlsym searches the library first, then its dependencies breadth-first.
  void* address = dlsym(handle, name);
  if (address == nullptr || !ownExportsOnly) return address;
  // Keep the address only when the object that holds it is the library
  // itself, not one of its dependencies.
  link_map* own = nullptr;
  if (dlinfo(handle, RTLD_DI_LINKMAP, &own) != 0 || own == nullptr) return nullptr;
  Dl_info found;
  void* holder = nullptr;
  if (dladdr1(address, &found, &holder, RTLD_DL_LINKMAP) == 0) return nullptr;
  return holder == own ? address : nullptr;
}
