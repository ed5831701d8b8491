// Version reporting.
#ifndef SYNLIB_VERSION_H
#define SYNLIB_VERSION_H

#include "synlib/export.h"

// The layout of the system's DLLVERSIONINFO: cbSize, then four numbers.
// dwPlatformID carries the fourth version number (the revision).
struct SynlibVersionInfo {
  unsigned int cbSize;
  unsigned int dwMajorVersion;
  unsigned int dwMinorVersion;
  unsigned int dwBuildNumber;
  unsigned int dwPlatformID;
};

#endif
