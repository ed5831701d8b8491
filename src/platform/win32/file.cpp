// The writer's file operations on Windows.
#include "platform/file.h"

#include <errno.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "system.h"

namespace {

constexpr int kCreateAttempts = 100;
const char kNameDigits[] = "abcdefghijklmnopqrstuvwxyz0123456789";

// A fresh six-character suffix: the process id, the tick count and a
// counter, mixed, so that attempts of one process and of several differ.
void makeSuffix(char* out, unsigned long attempt) {
  static unsigned long counter = 0;
  unsigned long value = (static_cast<unsigned long>(GetCurrentProcessId()) * 2654435761UL) ^
                        (static_cast<unsigned long>(GetTickCount()) << 5) ^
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
  for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
    std::memcpy(tempPath, path, length);
    std::memcpy(tempPath + length, ".tmp-", 5);
    makeSuffix(tempPath + length + 5, static_cast<unsigned long>(attempt));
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
