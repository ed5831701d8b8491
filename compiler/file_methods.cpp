// The table of the compiler's file operations: each system's primitives
// (system_files.h) and the writing of a compiled grammar, which is the
// same everywhere.
#include "file_methods.h"

#include <cerrno>
#include <cstring>

#include "synlib.h"
#include "system_files.h"

namespace synlib {

namespace {

bool writeImage(const char* path, std::string* why) {
  errno = 0;
  if (writeRules(path) == 0) return true;
  // writeRules keeps the cause where the C library left it.
  *why = errno != 0 ? std::strerror(errno) : "the library could not write the file";
  return false;
}

}  // namespace

constexpr FileMethods kSystemFileMethods = {systemfiles::inspectPath,
                                            systemfiles::lockPath,
                                            systemfiles::createFile,
                                            systemfiles::openFile,
                                            systemfiles::readFile,
                                            systemfiles::writeFile,
                                            systemfiles::syncFile,
                                            systemfiles::closeFile,
                                            systemfiles::renameFile,
                                            systemfiles::removeFile,
                                            systemfiles::syncFolder,
                                            systemfiles::listFolder,
                                            writeImage};
FileMethods fileMethods = kSystemFileMethods;

}  // namespace synlib
