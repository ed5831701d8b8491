// A library whose DllGetVersion refuses: it writes numbers first and then
// answers -1, so a caller that takes numbers before looking at the result
// shows it.
#include "synlib/version.h"

extern "C" SYNLIB_API int SYNLIB_STDCALL DllGetVersion(SynlibVersionInfo* info) {
  info->dwMajorVersion = 91;
  info->dwMinorVersion = 92;
  info->dwBuildNumber = 93;
  info->dwPlatformID = 94;
  return -1;
}
