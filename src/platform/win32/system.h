// The Windows calls synlib makes, taken from the system itself.
#ifndef SYNLIB_SRC_PLATFORM_SYSTEM_H
#define SYNLIB_SRC_PLATFORM_SYSTEM_H

#include <windows.h>

#endif
