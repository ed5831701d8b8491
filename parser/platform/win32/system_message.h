// The system's words for a Windows error code, for the Windows side of
// the parser's file reading and library loading and of the compiler's file
// operations (which link this library's parts).
#ifndef SYNLIB_PARSER_PLATFORM_WIN32_SYSTEM_MESSAGE_H
#define SYNLIB_PARSER_PLATFORM_WIN32_SYSTEM_MESSAGE_H

#include <string>

namespace synlib {

// FormatMessage's text for `code` (a DWORD) without its line end and final
// period ("Access is denied"); "error N" when the system has none.
std::string describeSystemError(unsigned long code);

}  // namespace synlib

#endif
