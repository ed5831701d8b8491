// Version reporting.
#ifndef SYNLIB_VERSION_H
#define SYNLIB_VERSION_H

#include "synlib/export.h"

// The calling convention of the system's DLLGETVERSIONPROC.
#if defined(_WIN32)
#define SYNLIB_STDCALL __stdcall
#else
#define SYNLIB_STDCALL
#endif

// The layout of the system's DLLVERSIONINFO: cbSize, then four numbers.
// dwPlatformID carries the fourth version number (the revision).
struct SynlibVersionInfo {
  unsigned int cbSize;          // set by the caller: at least 20; never written
  unsigned int dwMajorVersion;  // the first version number (major)
  unsigned int dwMinorVersion;  // the second (minor)
  unsigned int dwBuildNumber;   // the third (build)
  unsigned int dwPlatformID;    // the fourth (revision), not a platform code
};

extern "C" {

// Writes the library's version, as its own file's version resource gives
// it, into the four numbers of `info` and answers 0. The caller sets
// cbSize to at least 20; only the four numbers are written, so cbSize and
// whatever follows the first 20 bytes stay as they were. Answers -1,
// writing nothing, for a null `info` or a cbSize below 20. When the file
// can't be named the numbers are the built-in 5, 2, 8, 2; when its resource
// can't be read, whatever the reader had (0, 0, 0, 0 when nothing), still
// with result 0. Exported under the plain name "DllGetVersion"; find it
// with GetProcAddress (or dlsym) on this library, since other system
// libraries export functions of the same name.
SYNLIB_API int SYNLIB_STDCALL DllGetVersion(SynlibVersionInfo* info);

// The type of DllGetVersion, for callers that look it up by name.
typedef int(SYNLIB_STDCALL* SynlibGetVersionProc)(SynlibVersionInfo* info);
}

#endif
