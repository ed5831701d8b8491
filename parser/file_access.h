// The system's side of reading a whole file: open a regular file and learn
// its size, read a stretch of it, close it; or map it read-only and give
// the memory of pages already read back to the system. One implementation per system
// (platform/posix, platform/win32); the reading loop over them, with its
// checks of size and memory, stands once in file_reading.cpp.
#ifndef SYNLIB_PARSER_FILE_ACCESS_H
#define SYNLIB_PARSER_FILE_ACCESS_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace synlib {

// An open file as the system names it: a descriptor or a handle.
using OpenFile = std::intptr_t;

// Opens the regular file `path` for reading, in blocking mode, and gives
// its size as found now. False with `*why` when it can't ("cannot read the
// file: <the system's reason>", "is a folder, not a file", "is not a
// regular file"); nothing is then left open, and `*missing` tells whether
// nothing at all stands at `path`. On success the caller closes `*file`.
bool openRegularFile(const std::string& path, OpenFile* file, std::uint64_t* size, std::string* why,
                     bool* missing);

// Reads at most `room` bytes from the file's position into `into`: the
// count read, 0 at the end of the file, or -1 with `*why` ("cannot read the
// file: <the system's reason>"). An interrupted read is retried.
std::int64_t readSome(OpenFile file, char* into, std::size_t room, std::string* why);

void closeFile(OpenFile file);

// A read-only view of the first `size` bytes of the open file, private to
// the process, which stays valid after the file is closed; null when the
// system can't map it (the caller reads the file instead). Reading it where
// the file was shortened since is a fault: the file must stay as it is.
const char* mapView(OpenFile file, std::uint64_t size);

// Ends a view that mapView made of `size` bytes.
void unmapView(const char* view, std::size_t size);

// The size of a page of memory: views begin at a page, and memory goes
// back to the system in whole pages.
std::size_t pageSize();

// Gives the memory of the `length` bytes of a view from `from` (both whole
// pages) back to the system; reading them again reads them from the file.
void releaseView(const char* from, std::size_t length);

}  // namespace synlib

#endif
