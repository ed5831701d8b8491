// The Windows calls synlib makes, taken from the system itself.
#ifndef SYNLIB_SRC_PLATFORM_SYSTEM_H
#define SYNLIB_SRC_PLATFORM_SYSTEM_H

#include <windows.h>

// ---------------------------------------------------------------------------
// Module services.

// The length in bytes of `view`, the whole-file view of `mapping` over
// `file` that MapViewOfFile gave: every read through the view stays below
// it. (Also in posix/system.h.)
SIZE_T queryViewSize(HANDLE file, HANDLE mapping, LPCVOID view);

#endif
