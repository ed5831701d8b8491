// DllGetVersion: the library's version, read from its own file.
#include "module/dll_version.h"

#include "module/identity.h"
#include "module/version_reader.h"
#include "module_version.h"
#include "synlib/version.h"

// cbSize and the four numbers: the size callers must at least give.
static_assert(sizeof(SynlibVersionInfo) == 20, "version info is five 32-bit words");

ModuleFileNameQuery moduleFileNameQuery = getModulePath;

extern "C" int SYNLIB_STDCALL DllGetVersion(SynlibVersionInfo* info) {
  if (info == nullptr || info->cbSize < sizeof(SynlibVersionInfo)) return -1;
  VersionReader reader;
  char fileName[kModuleFileNameChars];
  if (moduleFileNameQuery(moduleIdentity.instance, fileName, kModuleFileNameChars) != 0) {
    // A resource that can't be read leaves the reader's numbers, which are
    // reported as they are.
    reader.readFileVersion(fileName);
    info->dwMajorVersion = static_cast<unsigned int>(reader.major);
    info->dwMinorVersion = static_cast<unsigned int>(reader.minor);
    info->dwBuildNumber = static_cast<unsigned int>(reader.build);
    info->dwPlatformID = static_cast<unsigned int>(reader.revision);
  } else {
    info->dwMajorVersion = SYNLIB_VERSION_MAJOR;
    info->dwMinorVersion = SYNLIB_VERSION_MINOR;
    info->dwBuildNumber = SYNLIB_VERSION_BUILD;
    info->dwPlatformID = SYNLIB_VERSION_REVISION;
  }
  return 0;
}
