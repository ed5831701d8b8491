// The entry routine.
#include "module/identity.h"

bool enterModule(ModuleHandle module, std::uint32_t event) {
  if (event == kProcessAttach) {
    disableThreadNotifications(module);
    // No event here clears the flag, so a repeated attach keeps the handle DllGetVersion looks up.
    if (moduleAttached == 0) {
      moduleIdentity.instance = module;
      moduleAttached = 1;
    }
  }
  return true;
}
