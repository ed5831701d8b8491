// Finding functions in other libraries, over LoadLibraryA and GetProcAddress.
#include <windows.h>

#include <new>

#include "kerna.h"

namespace {

HMODULE moduleOf(void* handle) { return static_cast<HMODULE>(handle); }

// The module whose image holds `address`, or null.
HMODULE findHolder(const void* address) {
  HMODULE holder = nullptr;
  if (!GetModuleHandleExA(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          static_cast<LPCSTR>(address), &holder)) {
    return nullptr;
  }
  return holder;
}

// The import descriptors of a loaded image, or null when it has none.
const IMAGE_IMPORT_DESCRIPTOR* findImports(HMODULE module) {
  const BYTE* base = reinterpret_cast<const BYTE*>(module);
  const IMAGE_DOS_HEADER* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  if (dos->e_magic != IMAGE_DOS_SIGNATURE) return nullptr;
  const IMAGE_NT_HEADERS* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  if (nt->Signature != IMAGE_NT_SIGNATURE) return nullptr;
  const IMAGE_DATA_DIRECTORY& directory =
      nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (directory.VirtualAddress == 0 || directory.Size == 0) return nullptr;
  return reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + directory.VirtualAddress);
}

// Searches `library` and then the modules it imports from, breadth-first,
// as the dynamic linker of other systems does for a library's handle. The
// walk covers at most kSearched modules, enough for any real tree of
// dependencies.
void* findInTree(HMODULE library, const char* name) {
  constexpr int kSearched = 128;
  HMODULE queue[kSearched];
  int queued = 0;
  queue[queued++] = library;
  for (int next = 0; next < queued; ++next) {
    HMODULE module = queue[next];
    if (FARPROC address = GetProcAddress(module, name)) return reinterpret_cast<void*>(address);
    const IMAGE_IMPORT_DESCRIPTOR* import = findImports(module);
    for (; import != nullptr && import->Name != 0 && queued < kSearched; ++import) {
      const char* importName = reinterpret_cast<const char*>(module) + import->Name;
      HMODULE dependency = GetModuleHandleA(importName);
      if (dependency == nullptr) continue;
      bool seen = false;
      for (int i = 0; i < queued && !seen; ++i) seen = queue[i] == dependency;
      if (!seen) queue[queued++] = dependency;
    }
  }
  return nullptr;
}

}  // namespace

// LoadLibraryA binds every import at load, so `bindNow` changes nothing.
DllDesc::DllDesc(const char* libraryName, bool) : library(nullptr) {
  if (libraryName == nullptr) return;
  HMODULE module = LoadLibraryA(libraryName);
  if (module == nullptr) return;
  library = new (std::nothrow) LibraryDesc(module);
  if (library == nullptr) FreeLibrary(module);
}

DllDesc::~DllDesc() { delete library; }

LibraryDesc::~LibraryDesc() { FreeLibrary(moduleOf(handle)); }

void* LibraryDesc::getMethod(const char* name, bool ownExportsOnly) {
  if (name == nullptr) return nullptr;
  HMODULE module = moduleOf(handle);
  if (!ownExportsOnly) return findInTree(module, name);
  // GetProcAddress follows a forwarded export into the module it forwards
  // to; such an address is not the library's own.
  void* address = reinterpret_cast<void*>(GetProcAddress(module, name));
  if (address == nullptr) return nullptr;
  return findHolder(address) == module ? address : nullptr;
}
