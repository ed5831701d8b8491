#include "large_pages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace synlib {

void adviseLargePages(void* data, std::size_t bytes) {
#ifdef MADV_HUGEPAGE
  // Below this the few faults saved are not worth splitting the mapping.
  constexpr std::size_t kWorthAdvising = std::size_t{16} << 20;
  if (bytes < kWorthAdvising) return;
  const long pageSize = sysconf(_SC_PAGESIZE);
  if (pageSize <= 0) return;
  const std::uintptr_t page = static_cast<std::uintptr_t>(pageSize);
  const std::uintptr_t begin = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t from = (begin + page - 1) & ~(page - 1);
  const std::uintptr_t to = (begin + bytes) & ~(page - 1);
  // A refusal (no such pages, or a kernel that doesn't take the advice)
  // leaves the buffer as it was: nothing to report.
  if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#else
  (void)data;
  (void)bytes;
#endif
}

}  // namespace synlib
