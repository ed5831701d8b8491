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

constexpr int kCreateAttempts = 100;
const char kNameDigits[] = "abcdefghijklmnopqrstuvwxyz0123456789";

// A fresh six-character suffix: the process id, the clock and a counter,
// mixed, so that attempts of one process and of several differ.
void makeSuffix(char* out, unsigned long attempt) {
  static unsigned long counter = 0;
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  unsigned long value = (static_cast<unsigned long>(getpid()) * 2654435761UL) ^
                        static_cast<unsigned long>(now.tv_nsec) ^
                        (static_cast<unsigned long>(now.tv_sec) << 7) ^
                        ((++counter + attempt) * 40503UL);
  for (int i = 0; i < 6; ++i) {
    out[i] = kNameDigits[value % (sizeof kNameDigits - 1)];
    value /= sizeof kNameDigits - 1;
  }
  out[6] = '\0';
}

}  // namespace

std::FILE* createTempFile(const char* path, char* tempPath, std::size_t tempSize) {
  std::size_t length = std::strlen(path);
  if (tempSize < length + kTempSuffixSize) return nullptr;
  // The new file takes the permissions of the one it will replace, or the
  // usual ones under the umask when there is none.
  struct stat existing;
  bool keepMode = stat(path, &existing) == 0 && S_ISREG(existing.st_mode);
  for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
    std::memcpy(tempPath, path, length);
    std::memcpy(tempPath + length, ".tmp-", 5);
    makeSuffix(tempPath + length + 5, static_cast<unsigned long>(attempt));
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
