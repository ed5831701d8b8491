// The file operations of the compiled grammar writer. The system-specific
// ones (a uniquely named temporary file, replacing a file by renaming,
// removing one) are implemented once per system; all of them, stdio's
// included, are reached through one table of function pointers, so that a
// test can make any single operation fail.
#ifndef SYNLIB_SRC_PLATFORM_FILE_H
#define SYNLIB_SRC_PLATFORM_FILE_H

#include <cstddef>
#include <cstdio>
#include <cstring>

// Room that a temporary file's name needs beyond the length of the path it
// stands beside: ".tmp-" and six characters, plus the NUL.
constexpr std::size_t kTempSuffixSize = 12;
// The names createTempFile tries before it gives up.
constexpr int kTempNameAttempts = 100;

// Writes a temporary file's name into `tempPath`: the `length` characters
// of `path`, ".tmp-", six letters and digits drawn from `seed`, the NUL.
// The same on every system; each system's createTempFile supplies a seed
// that differs between its attempts and between processes.
inline void writeTempName(char* tempPath, const char* path, std::size_t length,
                          unsigned long seed) {
  static const char kDigits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  constexpr unsigned long kBase = sizeof kDigits - 1;
  std::memcpy(tempPath, path, length);
  char* suffix = tempPath + length;
  std::memcpy(suffix, ".tmp-", 5);
  for (int i = 5; i < 11; ++i) {
    suffix[i] = kDigits[seed % kBase];
    seed /= kBase;
  }
  suffix[11] = '\0';
  static_assert(kTempSuffixSize == 12, "the suffix is \".tmp-\", six characters and the NUL");
}

// Creates and opens for binary writing a new file whose name is `path`
// followed by ".tmp-" and six characters, in the same folder as `path`,
// never one that already exists. Writes that name into `tempPath` (at
// least strlen(path) + kTempSuffixSize bytes). Null when no such file can
// be created; `tempPath` is then unspecified.
std::FILE* createTempFile(const char* path, char* tempPath, std::size_t tempSize);
// Renames `from` to `to`, replacing a file that stands at `to` in one step.
// true when done; on failure both files are as they were.
bool replaceFile(const char* from, const char* to);
// Removes the file `path`; true when done.
bool removeFile(const char* path);

// Every file operation of writeRules. `close` flushes and closes, answering
// 0 only when both succeeded; the stream is gone either way.
struct FileMethods {
  std::FILE* (*createTemp)(const char* path, char* tempPath, std::size_t tempSize);
  std::size_t (*write)(const void* data, std::size_t size, std::FILE* file);
  int (*close)(std::FILE* file);
  bool (*replace)(const char* from, const char* to);
  bool (*remove)(const char* path);
};

// The table in use; tests may swap entries and must put them back.
extern FileMethods fileMethods;
// The system's own entries, for putting them back.
extern const FileMethods kSystemFileMethods;

#endif
