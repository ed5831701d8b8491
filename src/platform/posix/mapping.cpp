// Read-only views of whole files.
//
// A view is a private, read-only copy of the file in memory mapped for it,
// so that a file cut short or rewritten while it is mapped can't fault a
// reader, as a mapping of the file itself would.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>

#include "platform/system.h"

namespace {

// Reads `size` bytes from the start of `descriptor` into `target`.
bool readWhole(int descriptor, unsigned char* target, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t got = pread(descriptor, target + done, size - done, static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    done += static_cast<std::size_t>(got);
  }
  return true;
}

// The mapped copy of the open file `descriptor`, or null.
void* copyFile(int descriptor, std::size_t* size) {
  struct stat status;
  if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size <= 0 ||
      static_cast<std::uint64_t>(status.st_size) > SIZE_MAX) {
    return nullptr;
  }
  const std::size_t length = static_cast<std::size_t>(status.st_size);
  void* region = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (region == MAP_FAILED) return nullptr;
  if (!readWhole(descriptor, static_cast<unsigned char*>(region), length)) {
    munmap(region, length);
    return nullptr;
  }
  mprotect(region, length, PROT_READ);
  *size = length;
  return region;
}

}  // namespace

bool mapView(const char* fileName, FileView* view) {
  if (fileName == nullptr) return false;
  const int descriptor = open(fileName, O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) return false;
  std::size_t size = 0;
  void* base = copyFile(descriptor, &size);
  close(descriptor);
  if (base == nullptr) return false;
  view->base = base;
  view->size = size;
  view->file = nullptr;
  view->mapping = nullptr;
  return true;
}

void unmapView(FileView* view) {
  if (view->base != nullptr) munmap(const_cast<void*>(view->base), view->size);
  *view = FileView();
}
