/*
 * Opens, reads and maps regular files through POSIX calls. openRegularFile yields a descriptor and
 * the file's size; from there a caller can loop over readSome or map the whole file with mapView.
 * The descriptor and a mapping are given back separately, by closeFile and unmapView.
 */
#include "file_access.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

namespace synlib {

namespace {

// Reads errno, so it must run before any other call that could change it. Returning false lets a
// caller fail in one statement.
bool cannotRead(std::string* why) {
  *why = std::string("cannot read the file: ") + std::strerror(errno);
  return false;
}

}  // namespace

bool openRegularFile(const std::string& path, OpenFile* file, std::uint64_t* size, std::string* why,
                     bool* missing) {
  *missing = false;
  // Without O_NONBLOCK, opening a pipe that has no writer would hang before fstat could refuse it.
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    *missing = errno == ENOENT;
    return cannotRead(why);
  }
  struct stat info;
  bool regular = false;
  if (fstat(fd, &info) != 0) {
    cannotRead(why);
  } else if (S_ISDIR(info.st_mode)) {
    *why = "is a folder, not a file";
  } else if (!S_ISREG(info.st_mode)) {
    *why = "is not a regular file";
  } else {
    // Opened without waiting (a pipe would have blocked the open); reads wait.
    int flags = fcntl(fd, F_GETFL);
    regular = flags != -1 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != -1;
    if (!regular) cannotRead(why);
  }
  // `why` is already filled here, so close may overwrite errno.
  if (!regular) {
    close(fd);
    return false;
  }
  *file = fd;
  *size = static_cast<std::uint64_t>(info.st_size);
  return true;
}

// Returns the count read, which may be less than `room`, 0 at the end of the file, or -1 with
// `why` set. A read that a signal interrupted (EINTR) is tried again.
std::int64_t readSome(OpenFile file, char* into, std::size_t room, std::string* why) {
  for (;;) {
    ssize_t got = read(static_cast<int>(file), into, room);
    if (got >= 0) return got;
    if (errno != EINTR) {
      cannotRead(why);
      return -1;
    }
  }
}

void closeFile(OpenFile file) { close(static_cast<int>(file)); }

// Null for an empty file, since mmap refuses length 0, for a size that size_t can't hold (4 GiB
// with 32 bits), and when mmap fails.
const char* mapView(OpenFile file, std::uint64_t size) {
  if (size == 0 || size > SIZE_MAX) return nullptr;
  void* view = mmap(nullptr, static_cast<std::size_t>(size), PROT_READ, MAP_PRIVATE,
                    static_cast<int>(file), 0);
  return view == MAP_FAILED ? nullptr : static_cast<const char*>(view);
}

void unmapView(const char* view, std::size_t size) { munmap(const_cast<char*>(view), size); }

std::size_t pageSize() {
  const long size = sysconf(_SC_PAGESIZE);
  return size > 0 ? static_cast<std::size_t>(size) : 4096;
}

// madvise needs `from` on a page boundary; its result is ignored.
void releaseView(const char* from, std::size_t length) {
  // The pages of a private mapping that were never written come back from
  // the file when they are read again.
  madvise(const_cast<char*>(from), length, MADV_DONTNEED);
}

}  // namespace synlib
