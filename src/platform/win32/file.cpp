// The writer's file operations on Windows.
#include "platform/file.h"

#include <errno.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cstdio>
#include <cstring>

namespace {

// A fresh seed for a name: the process id, the tick count and a counter,
// mixed, so that attempts of one process and of several differ.
unsigned long nameSeed(unsigned long attempt) {
  static unsigned long counter = 0;
  return (static_cast<unsigned long>(GetCurrentProcessId()) * 2654435761UL) ^
         (static_cast<unsigned long>(GetTickCount()) << 5) ^ ((++counter + attempt) * 40503UL);
}

}  // namespace

std::FILE* createTempFile(const char* path, char* tempPath, std::size_t tempSize) {
  std::size_t length = std::strlen(path);
  if (tempSize < length + kTempSuffixSize) return nullptr;
  for (int attempt = 0; attempt < kTempNameAttempts; ++attempt) {
    writeTempName(tempPath, path, length, nameSeed(static_cast<unsigned long>(attempt)));
    int fd = _open(tempPath, _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                   _S_IREAD | _S_IWRITE);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return nullptr;
    }
    std::FILE* file = _fdopen(fd, "wb");
    if (file == nullptr) {
      _close(fd);
      DeleteFileA(tempPath);
    }
    return file;
  }
  return nullptr;
}

// rename() refuses an existing target on Windows; MoveFileExA replaces it.
bool replaceFile(const char* from, const char* to) {
  return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING) != 0;
}

bool removeFile(const char* path) { return DeleteFileA(path) != 0; }
