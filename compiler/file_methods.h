// The file operations with which the compiler writes a compiled grammar
// and its scanner definitions. Each system implements them once
// (system_files.h, in platform/posix and platform/win32); all of them are
// reached through one table of function pointers, so that a test can make
// any single step fail, or stop the process there, and look at what stays
// on disk.
//
// Every operation answers false (or kNoFile) on failure and then puts the
// system's own words for the cause into `*why` ("No space left on
// device", "Read-only file system").
#ifndef SYNLIB_COMPILER_FILE_METHODS_H
#define SYNLIB_COMPILER_FILE_METHODS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace synlib {

// An open file: the system's descriptor or handle.
using FileHandle = std::intptr_t;
constexpr FileHandle kNoFile = -1;

enum class PathKind { kMissing, kFile, kLink, kFolder, kOther };

// Permission bits meaning "the system's default for a new file".
constexpr unsigned kDefaultMode = ~0u;

struct FileMethods {
  // What stands at `path`, a final link not followed; for a file, its
  // permission bits in `*mode` (kDefaultMode where the system has none).
  bool (*inspect)(const char* path, PathKind* kind, unsigned* mode, std::string* why);
  // Opens `path`, created when missing and never through a link, and takes
  // its exclusive lock, waiting while another process holds it. Closing the
  // handle gives the lock back, and so does the end of the process.
  FileHandle (*lock)(const char* path, std::string* why);
  // Creates the new file `path` for writing with permission bits `mode`.
  // Fails when anything, a link included, stands at `path`; `*taken` then
  // tells that case from the others.
  FileHandle (*create)(const char* path, unsigned mode, bool* taken, std::string* why);
  // Opens the existing file `path` (not a link) for reading and syncing.
  FileHandle (*open)(const char* path, std::string* why);
  // Reads the whole of an open file, from its start.
  bool (*read)(FileHandle file, std::string* bytes, std::string* why);
  bool (*write)(FileHandle file, const void* data, std::size_t size, std::string* why);
  // Waits until what was written to the file is on the disk.
  bool (*sync)(FileHandle file, std::string* why);
  bool (*close)(FileHandle file, std::string* why);
  // Renames `from` to `to`, replacing a file at `to` in one step.
  bool (*rename)(const char* from, const char* to, std::string* why);
  bool (*remove)(const char* path, std::string* why);
  // Waits until the renames in the folder that holds `path` are on the disk.
  bool (*syncFolder)(const char* path, std::string* why);
  // The names in the folder that holds `path`.
  bool (*list)(const char* path, std::vector<std::string>* names, std::string* why);
  // Writes the library builder's grammar to `path` (writeRules).
  bool (*writeImage)(const char* path, std::string* why);
};

// The characters that separate folders in a path: "/" here, "\\/" on Windows.
extern const char* const kPathSeparators;

// The table in use; a test may swap entries and must put them back.
extern FileMethods fileMethods;
// The system's own entries.
extern const FileMethods kSystemFileMethods;

}  // namespace synlib

#endif
