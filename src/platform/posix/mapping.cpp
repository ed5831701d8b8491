// Read-only file mapping with the Windows calls' names and meaning.
//
// A view is a private, read-only copy of the whole file in memory mapped
// for it, so that a file cut short or rewritten while it is mapped can't
// fault a reader (Windows keeps writers out by the share mode instead). The
// page before the view holds its length, which UnmapViewOfFile and
// queryViewSize read back: a view needs no table, and no lock.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <new>

#include "system.h"
#include "tables/frame.h"

namespace {

constexpr std::uint32_t kFileTag = 0x454C4946;     // "FILE"
constexpr std::uint32_t kMappingTag = 0x5050414D;  // "MAPP"
constexpr std::uint64_t kViewTag = 0x5745495653594E53ULL;

// What a file or mapping handle points to, on the private heap.
struct KernelObject {
  std::uint32_t tag;
  int descriptor;
  SIZE_T size;  // a mapping's: the file's length when it was created
};

struct ViewHeader {
  std::uint64_t tag;
  SIZE_T size;
};

KernelObject* objectOf(HANDLE handle, std::uint32_t tag) {
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return nullptr;
  KernelObject* object = static_cast<KernelObject*>(handle);
  return object->tag == tag ? object : nullptr;
}

HANDLE makeObject(std::uint32_t tag, int descriptor, SIZE_T size) {
  void* memory = gramAlloc(sizeof(KernelObject));
  if (memory == nullptr) return nullptr;
  return new (memory) KernelObject{tag, descriptor, size};
}

SIZE_T pageSize() { return static_cast<SIZE_T>(sysconf(_SC_PAGESIZE)); }

// Reads `size` bytes from the start of `descriptor` into `target`.
bool readWhole(int descriptor, unsigned char* target, SIZE_T size) {
  SIZE_T done = 0;
  while (done < size) {
    const ssize_t got = pread(descriptor, target + done, size - done, static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    done += static_cast<SIZE_T>(got);
  }
  return true;
}

const ViewHeader* headerOf(LPCVOID view) {
  const SIZE_T page = pageSize();
  const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(view);
  if (view == nullptr || address % page != 0) return nullptr;
  const ViewHeader* header = reinterpret_cast<const ViewHeader*>(address - page);
  return header->tag == kViewTag ? header : nullptr;
}

}  // namespace

HANDLE CreateFileA(LPCSTR fileName, DWORD access, DWORD, LPSECURITY_ATTRIBUTES, DWORD disposition,
                   DWORD, HANDLE) {
  if (fileName == nullptr || access != GENERIC_READ || disposition != OPEN_EXISTING) {
    return INVALID_HANDLE_VALUE;
  }
  const int descriptor = open(fileName, O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) return INVALID_HANDLE_VALUE;
  struct stat status;
  if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
    close(descriptor);
    return INVALID_HANDLE_VALUE;
  }
  HANDLE file = makeObject(kFileTag, descriptor, 0);
  if (file == nullptr) {
    close(descriptor);
    return INVALID_HANDLE_VALUE;
  }
  return file;
}

HANDLE CreateFileMappingA(HANDLE file, LPSECURITY_ATTRIBUTES, DWORD protection,
                          DWORD maximumSizeHigh, DWORD maximumSizeLow, LPCSTR) {
  const KernelObject* source = objectOf(file, kFileTag);
  if (source == nullptr || protection != PAGE_READONLY || maximumSizeHigh != 0 ||
      maximumSizeLow != 0) {
    return nullptr;
  }
  struct stat status;
  if (fstat(source->descriptor, &status) != 0 || status.st_size <= 0) return nullptr;
  // The mapping stays usable after its file handle is closed, as on Windows.
  const int descriptor = fcntl(source->descriptor, F_DUPFD_CLOEXEC, 0);
  if (descriptor < 0) return nullptr;
  HANDLE mapping = makeObject(kMappingTag, descriptor, static_cast<SIZE_T>(status.st_size));
  if (mapping == nullptr) close(descriptor);
  return mapping;
}

LPVOID MapViewOfFile(HANDLE mapping, DWORD access, DWORD offsetHigh, DWORD offsetLow,
                     SIZE_T length) {
  const KernelObject* source = objectOf(mapping, kMappingTag);
  if (source == nullptr || access != FILE_MAP_READ || offsetHigh != 0 || offsetLow != 0 ||
      length != 0) {
    return nullptr;
  }
  const SIZE_T page = pageSize();
  if (source->size > SIZE_MAX - page) return nullptr;
  void* region = mmap(nullptr, page + source->size, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (region == MAP_FAILED) return nullptr;
  unsigned char* view = static_cast<unsigned char*>(region) + page;
  if (!readWhole(source->descriptor, view, source->size)) {
    munmap(region, page + source->size);
    return nullptr;
  }
  *static_cast<ViewHeader*>(region) = ViewHeader{kViewTag, source->size};
  mprotect(region, page + source->size, PROT_READ);
  return view;
}

BOOL UnmapViewOfFile(LPCVOID view) {
  const ViewHeader* header = headerOf(view);
  if (header == nullptr) return FALSE;
  const SIZE_T page = pageSize();
  munmap(const_cast<ViewHeader*>(header), page + header->size);
  return TRUE;
}

SIZE_T queryViewSize(HANDLE, HANDLE, LPCVOID view) {
  const ViewHeader* header = headerOf(view);
  return header == nullptr ? 0 : header->size;
}

BOOL CloseHandle(HANDLE handle) {
  KernelObject* object = objectOf(handle, kFileTag);
  if (object == nullptr) object = objectOf(handle, kMappingTag);
  if (object == nullptr) return FALSE;
  close(object->descriptor);
  object->tag = 0;
  gramFree(object);
  return TRUE;
}
