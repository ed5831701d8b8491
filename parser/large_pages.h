// Large-page backing for big buffers that are filled once, front to back,
// such as a scan's token vector. One implementation per system
// (platform/posix, platform/win32).
#ifndef SYNLIB_PARSER_LARGE_PAGES_H
#define SYNLIB_PARSER_LARGE_PAGES_H

#include <cstddef>

namespace synlib {

// Asks the system to back the pages that lie wholly inside the `bytes`
// bytes at `data` with large pages, where it offers them on request: a
// buffer of hundreds of megabytes then costs a few hundred page faults
// rather than tens of thousands. A hint only: contents, size and ownership
// stay as they are, and nothing happens on a system without such pages or
// for a buffer below a few megabytes.
void adviseLargePages(void* data, std::size_t bytes);

}  // namespace synlib

#endif
