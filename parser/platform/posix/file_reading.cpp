/*
 * Loads a whole regular file into a string, or leaves the string empty and puts a reason in `why`.
 * The path is opened without blocking, the open descriptor is checked and read to its end, and
 * both success and failure pass through one close. The size found at first only sizes the buffer:
 * the end is where a read returns nothing.
 */
#include "file_reading.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <stdexcept>

namespace synlib {

namespace {

// Reads errno, so it must run before another call can change it.
bool cannotRead(std::string* why) {
  *why = std::string("cannot read the file: ") + std::strerror(errno);
  return false;
}

bool readOpen(int fd, std::string* bytes, std::string* why) {
  struct stat info;
  if (fstat(fd, &info) != 0) return cannotRead(why);
  if (S_ISDIR(info.st_mode)) {
    *why = "is a folder, not a file";
    return false;
  }
  if (!S_ISREG(info.st_mode)) {
    *why = "is not a regular file";
    return false;
  }
  // Opened without waiting (a pipe would have blocked the open); reads wait.
  int flags = fcntl(fd, F_GETFL);
  if (flags == -1 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == -1) return cannotRead(why);
  const std::uintmax_t size = static_cast<std::uintmax_t>(info.st_size);
  if (size >= bytes->max_size()) {
    *why = "too large for this machine (" + std::to_string(size) + " bytes)";
    return false;
  }
  bytes->resize(static_cast<std::size_t>(size));
  std::size_t at = 0;
  char more[4096];
  for (;;) {
    // Past the size found, a file that grows is read on to its new end.
    bool inside = at < bytes->size();
    // At the size found, one more read goes to `more`: a 10-byte file takes a read of 10, then one
    // of 0 that ends the loop.
    ssize_t got =
        inside ? read(fd, &(*bytes)[at], bytes->size() - at) : read(fd, more, sizeof more);
    if (got < 0) {
      if (errno == EINTR) continue;
      return cannotRead(why);
    }
    if (got == 0) break;
    if (!inside) bytes->append(more, static_cast<std::size_t>(got));
    at += static_cast<std::size_t>(got);
  }
  // A file that shrank meanwhile leaves unread filler past `at`, cut off here.
  bytes->resize(at);
  return true;
}

}  // namespace

bool readWholeFile(const std::string& path, std::string* bytes, std::string* why, bool* missing) {
  bytes->clear();
  if (missing != nullptr) *missing = false;
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (missing != nullptr) *missing = errno == ENOENT;
    return cannotRead(why);
  }
  bool done = false;
  try {
    done = readOpen(fd, bytes, why);
  } catch (const std::bad_alloc&) {
    *why = "out of memory";
  } catch (const std::length_error&) {
    *why = "too large for this machine";
  }
  close(fd);
  // Swapping gives the memory back, which clear() needn't do.
  if (!done) std::string().swap(*bytes);
  return done;
}

}  // namespace synlib
