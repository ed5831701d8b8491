// The length of a whole-file view: the file's size, which the share mode
// of the mapping's file handle keeps writers from changing, and never more
// than the memory region that the view occupies.
#include "system.h"

SIZE_T queryViewSize(HANDLE file, HANDLE, LPCVOID view) {
  LARGE_INTEGER size;
  MEMORY_BASIC_INFORMATION region;
  if (view == nullptr || GetFileSizeEx(file, &size) == 0 ||
      VirtualQuery(view, &region, sizeof region) == 0 || region.BaseAddress != view) {
    return 0;
  }
  const unsigned long long fileSize = static_cast<unsigned long long>(size.QuadPart);
  return fileSize < region.RegionSize ? static_cast<SIZE_T>(fileSize) : region.RegionSize;
}
