// Where the synlib library that this process uses lives. One
// implementation per system (platform/posix, platform/win32).
#ifndef SYNLIB_TOOL_LIBRARY_MODULE_H
#define SYNLIB_TOOL_LIBRARY_MODULE_H

#include <string>

namespace synlib {

// The path of the loaded synlib library file, or "" when it can't be found.
std::string findLibraryFile();

}  // namespace synlib

#endif
