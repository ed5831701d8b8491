/*
 * Gives dlerror's pending text, which that call clears, or an empty string.
 */
#include <dlfcn.h>

#include "library_file.h"

namespace synlib {

std::string describeLoadFailure() {
  const char* reason = dlerror();
  return reason != nullptr ? reason : "";
}

}  // namespace synlib
