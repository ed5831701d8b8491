// A library with only two of the calculator's expansion functions, for the
// check command's report of the missing ones.
#include <synlib/expand.h>

SYNLIB_EXPAND_FUNCTION onNumber(SynlibExpandContext*) { return 0; }
SYNLIB_EXPAND_FUNCTION onAdd(SynlibExpandContext*) { return 0; }
