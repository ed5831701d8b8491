#include "large_pages.h"

namespace synlib {

// Large pages on Windows need a privilege and memory of their own: the
// heap's buffers keep the ordinary pages.
void adviseLargePages(void*, std::size_t) {}

}  // namespace synlib
