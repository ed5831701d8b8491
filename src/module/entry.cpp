// The entry routine.
#include "module/identity.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    DisableThreadLibraryCalls(static_cast<HMODULE>(instance));
    if (moduleAttached == 0) {
      moduleIdentity.instance = instance;
      moduleAttached = 1;
    }
  }
  return TRUE;
}
