// Reading a whole file that the tool was given: a compiled grammar, its
// scanner definitions, a grammar text or an input. What stands at the path
// is checked before anything is read, so that a folder, a device or a file
// larger than this machine can hold gives a message, never a hang or an
// abort. The system calls it makes are those of file_access.h.
#ifndef SYNLIB_PARSER_FILE_READING_H
#define SYNLIB_PARSER_FILE_READING_H

#include <string>

namespace synlib {

// Reads the regular file `path` into `bytes`. False with `*why` when it
// can't: "cannot read the file: No such file or directory", "is a folder,
// not a file", "is not a regular file", "too large for this machine
// (N bytes)", "out of memory"; `bytes` is then empty, and `*missing`
// (when given) tells whether nothing at all stands at `path`.
bool readWholeFile(const std::string& path, std::string* bytes, std::string* why,
                   bool* missing = nullptr);

}  // namespace synlib

#endif
