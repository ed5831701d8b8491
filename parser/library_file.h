// Checks of a library file given to --actions, made before the system
// loads it: a file whose ELF or PE headers describe segments or sections
// past its end would fault inside the system's loader (SIGBUS on a
// truncated file) instead of being refused.
#ifndef SYNLIB_PARSER_LIBRARY_FILE_H
#define SYNLIB_PARSER_LIBRARY_FILE_H

#include <string>
#include <string_view>

namespace synlib {

// "" when the bytes of an ELF or PE file keep every header, segment and
// section inside them (or are of neither format, which the loader then
// refuses itself); else what lies beyond the end.
std::string describeLibraryDamage(std::string_view bytes);

// The system's reason why the last load of a library failed (dlerror,
// GetLastError), or "" when it gave none. One implementation per system.
std::string describeLoadFailure();

}  // namespace synlib

#endif
