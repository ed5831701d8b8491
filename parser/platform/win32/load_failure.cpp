/*
 * Describes the thread's last error, so call it right after the failure; code 0 gives an empty
 * string.
 */
#include <windows.h>

#include "library_file.h"
#include "system_message.h"

namespace synlib {

std::string describeLoadFailure() {
  DWORD code = GetLastError();
  return code == 0 ? std::string() : describeSystemError(code);
}

}  // namespace synlib
