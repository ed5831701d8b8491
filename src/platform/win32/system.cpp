// synlib's system primitives on Windows, each one or a few Windows calls.
#include "platform/system.h"

#include <windows.h>

// --- Symbols ---

void raiseTrap(std::uint32_t code) { RaiseException(code, 0, 0, nullptr); }

bool isUpperChar(char ch) { return IsCharUpperA(ch) != FALSE; }

char lowerChar(char ch) {
  // The single-character form: the character travels in the low byte of a
  // pointer whose high bits are zero, and comes back the same way.
  LPSTR lowered =
      CharLowerA(reinterpret_cast<LPSTR>(static_cast<ULONG_PTR>(static_cast<unsigned char>(ch))));
  return static_cast<char>(reinterpret_cast<ULONG_PTR>(lowered) & 0xFF);
}

// --- The module ---

static_assert(kProcessDetach == DLL_PROCESS_DETACH && kProcessAttach == DLL_PROCESS_ATTACH &&
                  kThreadAttach == DLL_THREAD_ATTACH && kThreadDetach == DLL_THREAD_DETACH,
              "the entry routine's events are the system's reason codes");

// The library's entry routine as the system calls it.
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  return enterModule(instance, reason) ? TRUE : FALSE;
}

void disableThreadNotifications(ModuleHandle module) {
  DisableThreadLibraryCalls(static_cast<HMODULE>(module));
}

std::uint32_t getModulePath(ModuleHandle module, char* path, std::uint32_t size) {
  return GetModuleFileNameA(static_cast<HMODULE>(module), path, size);
}

// --- Version blocks ---

std::uint32_t getVersionBlockSize(const char* fileName) {
  DWORD unused = 0;
  return GetFileVersionInfoSizeA(fileName, &unused);
}

bool readVersionBlock(const char* fileName, std::uint32_t size, void* block) {
  return GetFileVersionInfoA(fileName, 0, size, block) != 0;
}

bool queryFixedVersion(const void* block, FixedVersion* fixed) {
  void* value = nullptr;
  UINT length = 0;
  if (VerQueryValueA(block, "\\", &value, &length) == 0 || value == nullptr ||
      length < sizeof(VS_FIXEDFILEINFO)) {
    return false;
  }
  const VS_FIXEDFILEINFO* info = static_cast<const VS_FIXEDFILEINFO*>(value);
  fixed->signature = info->dwSignature;
  fixed->fileVersionMS = info->dwFileVersionMS;
  fixed->fileVersionLS = info->dwFileVersionLS;
  return true;
}

const char* queryVersionText(void* block, const char* path) {
  void* value = nullptr;
  UINT length = 0;
  if (VerQueryValueA(block, path, &value, &length) == 0) return nullptr;
  return static_cast<const char*>(value);
}

// --- Read-only file views ---

namespace {

// The length of a whole-file view: the file's size, which the share mode
// of the file handle keeps writers from changing, and never more than the
// memory region that the view occupies.
std::uint64_t viewLength(HANDLE file, const void* view) {
  LARGE_INTEGER size;
  MEMORY_BASIC_INFORMATION region;
  if (GetFileSizeEx(file, &size) == 0 || VirtualQuery(view, &region, sizeof region) == 0 ||
      region.BaseAddress != view) {
    return 0;
  }
  const unsigned long long fileSize = static_cast<unsigned long long>(size.QuadPart);
  return fileSize < region.RegionSize ? fileSize : region.RegionSize;
}

}  // namespace

bool mapView(const char* fileName, FileView* view) {
  HANDLE file = CreateFileA(fileName, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  HANDLE mapping = CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
  if (mapping == nullptr) {
    CloseHandle(file);
    return false;
  }
  void* base = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
  if (base == nullptr) {
    CloseHandle(mapping);
    CloseHandle(file);
    return false;
  }
  view->base = base;
  view->size = viewLength(file, base);
  view->file = file;
  view->mapping = mapping;
  return true;
}

void unmapView(FileView* view) {
  if (view->base != nullptr) {
    UnmapViewOfFile(view->base);
    CloseHandle(view->mapping);
    CloseHandle(view->file);
  }
  *view = FileView();
}
