// Standard input as the bytes it holds. One implementation per system
// (platform/posix, platform/win32).
#ifndef SYNLIB_TOOL_STANDARD_INPUT_H
#define SYNLIB_TOOL_STANDARD_INPUT_H

namespace synlib {

// Makes standard input deliver its bytes unchanged, as a file named on the
// command line is read: where the C library reads it as text by default
// (Windows), CR LF would become LF and a Ctrl-Z byte would end the input
// early. Call before anything reads standard input.
void readStandardInputAsBytes();

}  // namespace synlib

#endif
