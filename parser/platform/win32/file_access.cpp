/*
 * Opens, reads and maps regular files through Win32 calls. openRegularFile turns the HANDLE into
 * an OpenFile, and the other functions turn it back with handleOf. A caller can then loop over
 * readSome or map the whole file with mapView; closeFile and unmapView give back the handle and
 * the view separately.
 */
#include "file_access.h"

#include <windows.h>

#include "system_message.h"

namespace synlib {

namespace {

// Takes the code as an argument, so that the caller can fetch it before another call replaces the
// thread's last error.
bool cannotRead(DWORD code, std::string* why) {
  *why = "cannot read the file: " + describeSystemError(code);
  return false;
}

HANDLE handleOf(OpenFile file) { return reinterpret_cast<HANDLE>(file); }

}  // namespace

bool openRegularFile(const std::string& path, OpenFile* file, std::uint64_t* size, std::string* why,
                     bool* missing) {
  *missing = false;
  // CreateFileA as called below fails on a folder with a mere access error, so folders are told
  // apart first. When the attributes can't be read, CreateFileA goes on to supply the reason.
  DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    *why = "is a folder, not a file";
    return false;
  }
  // The sharing flags let other processes write, rename or delete the file while it is open here.
  HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    DWORD code = GetLastError();
    *missing = code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
    return cannotRead(code, why);
  }
  LARGE_INTEGER length;
  bool regular = false;
  // Refuses consoles and pipes, which CreateFileA opens by name as well.
  if (GetFileType(handle) != FILE_TYPE_DISK) {
    *why = "is not a regular file";
  } else if (!GetFileSizeEx(handle, &length)) {
    cannotRead(GetLastError(), why);
  } else {
    regular = true;
  }
  // `why` is already set, so CloseHandle may change the last error.
  if (!regular) {
    CloseHandle(handle);
    return false;
  }
  *file = reinterpret_cast<OpenFile>(handle);
  *size = static_cast<std::uint64_t>(length.QuadPart);
  return true;
}

std::int64_t readSome(OpenFile file, char* into, std::size_t room, std::string* why) {
  // One ReadFile moves at most a DWORD of bytes; a gigabyte a call keeps clear of its limit.
  const std::size_t kMostAtOnce = std::size_t(1) << 30;
  // With 3 GiB of room one call reads at most 1 GiB, so a short count doesn't mean the end of the
  // file; 0 does.
  DWORD chunk = static_cast<DWORD>(room > kMostAtOnce ? kMostAtOnce : room);
  DWORD got = 0;
  if (!ReadFile(handleOf(file), into, chunk, &got, nullptr)) {
    cannotRead(GetLastError(), why);
    return -1;
  }
  return got;
}

void closeFile(OpenFile file) { CloseHandle(handleOf(file)); }

const char* mapView(OpenFile file, std::uint64_t size) {
  // CreateFileMappingA fails on an empty file, so size 0 is answered with null up front.
  if (size == 0 || size > SIZE_MAX) return nullptr;
  HANDLE mapping = CreateFileMappingA(handleOf(file), nullptr, PAGE_READONLY, 0, 0, nullptr);
  if (mapping == nullptr) return nullptr;
  // A failed mapping of the view gives null, which is returned after the mapping handle is closed
  // all the same.
  void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, static_cast<SIZE_T>(size));
  // The view keeps the mapping open.
  CloseHandle(mapping);
  return static_cast<const char*>(view);
}

// The size goes unused: UnmapViewOfFile takes the view's start address and releases it whole.
void unmapView(const char* view, std::size_t) { UnmapViewOfFile(view); }

std::size_t pageSize() {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return info.dwPageSize;
}

void releaseView(const char* from, std::size_t length) {
  // Unlocking pages that aren't locked takes them out of the process's
  // working set; they come back from the file when they are read again.
  VirtualUnlock(const_cast<char*>(from), length);
}

}  // namespace synlib
