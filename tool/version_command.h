// What the synlib tool does itself rather than through the parser and
// compiler libraries: tell the version of the core library it runs with.
#ifndef SYNLIB_TOOL_VERSION_COMMAND_H
#define SYNLIB_TOOL_VERSION_COMMAND_H

#include <ostream>

namespace synlib {

// Writes the core library's version, identification text and file; 0, or
// 1 after a message on `err`.
int runVersion(std::ostream& out, std::ostream& err);

}  // namespace synlib

#endif
