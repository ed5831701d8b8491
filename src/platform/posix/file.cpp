// The writer's file operations on POSIX systems.
#include "platform/file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

// A fresh seed for a name: the process id, the clock and a counter, mixed,
// so that attempts of one process and of several differ.
unsigned long nameSeed(unsigned long attempt) {
  static unsigned long counter = 0;
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return (static_cast<unsigned long>(getpid()) * 2654435761UL) ^
         static_cast<unsigned long>(now.tv_nsec) ^ (static_cast<unsigned long>(now.tv_sec) << 7) ^
         ((++counter + attempt) * 40503UL);
}

}  // namespace

std::FILE* createTempFile(const char* path, char* tempPath, std::size_t tempSize) {
  std::size_t length = std::strlen(path);
  if (tempSize < length + kTempSuffixSize) return nullptr;
  // The new file takes the permissions of the one it will replace, or the
  // usual ones under the umask when there is none.
  struct stat existing;
  bool keepMode = stat(path, &existing) == 0 && S_ISREG(existing.st_mode);
  for (int attempt = 0; attempt < kTempNameAttempts; ++attempt) {
    writeTempName(tempPath, path, length, nameSeed(static_cast<unsigned long>(attempt)));
    int fd = open(tempPath, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return nullptr;
    }
    if (keepMode) fchmod(fd, existing.st_mode & 07777);
    std::FILE* file = fdopen(fd, "wb");
    if (file == nullptr) {
      close(fd);
      unlink(tempPath);
    }
    return file;
  }
  return nullptr;
}

bool replaceFile(const char* from, const char* to) { return rename(from, to) == 0; }

bool removeFile(const char* path) { return unlink(path) == 0; }
