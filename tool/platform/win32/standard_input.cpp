/*
 * Puts standard input in binary mode, so CR LF and Ctrl-Z arrive unchanged.
 */
#include "standard_input.h"

#include <fcntl.h>
#include <io.h>

#include <cstdio>

namespace synlib {

void readStandardInputAsBytes() { _setmode(_fileno(stdin), _O_BINARY); }

}  // namespace synlib
