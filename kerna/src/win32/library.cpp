// Finding functions in other libraries, over LoadLibraryA and GetProcAddress.
#include <windows.h>

#include <new>

#include "kerna.h"

DllDesc::DllDesc(const char* libraryName, bool) : library(nullptr) {
  if (libraryName == nullptr) return;
  HMODULE module = LoadLibraryA(libraryName);
  if (module == nullptr) return;
  library = new (std::nothrow) LibraryDesc(module);
  if (library == nullptr) FreeLibrary(module);
}

DllDesc::~DllDesc() { delete library; }

LibraryDesc::~LibraryDesc() { FreeLibrary(static_cast<HMODULE>(handle)); }

// GetProcAddress searches the module's own export table only, so both
// values of the flag agree here.
void* LibraryDesc::getMethod(const char* name, bool) {
  if (name == nullptr) return nullptr;
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name));
}
