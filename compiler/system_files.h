// Each system's file operations (platform/posix, platform/win32), which
// file_methods.cpp gathers into kSystemFileMethods. Their contracts are
// those of the FileMethods entries of the same names.
#ifndef SYNLIB_COMPILER_SYSTEM_FILES_H
#define SYNLIB_COMPILER_SYSTEM_FILES_H

#include "file_methods.h"

namespace synlib {
namespace systemfiles {

bool inspectPath(const char* path, PathKind* kind, unsigned* mode, std::string* why);
FileHandle lockPath(const char* path, std::string* why);
FileHandle createFile(const char* path, unsigned mode, bool* taken, std::string* why);
FileHandle openFile(const char* path, std::string* why);
bool readFile(FileHandle file, std::string* bytes, std::string* why);
bool writeFile(FileHandle file, const void* data, std::size_t size, std::string* why);
bool syncFile(FileHandle file, std::string* why);
bool closeFile(FileHandle file, std::string* why);
bool renameFile(const char* from, const char* to, std::string* why);
bool removeFile(const char* path, std::string* why);
bool syncFolder(const char* path, std::string* why);
bool listFolder(const char* path, std::vector<std::string>* names, std::string* why);

}  // namespace systemfiles
}  // namespace synlib

#endif
