// Catching the pure-virtual trap in a test, the same way on every system:
// on Windows through a vectored exception handler, elsewhere through the
// library's internal trap hook.
#ifndef SYNLIB_TESTS_PLATFORM_TRAP_CATCHER_H
#define SYNLIB_TESTS_PLATFORM_TRAP_CATCHER_H

#include <cstdint>

// What a catcher saw.
struct CaughtTraps {
  int calls = 0;
  std::uint32_t code = 0;
};

// While it lives, every trap raised is counted in `caught` and let go on.
// One catcher at a time.
class TrapCatcher {
 public:
  explicit TrapCatcher(CaughtTraps* caught);
  ~TrapCatcher();
  TrapCatcher(const TrapCatcher&) = delete;
  TrapCatcher& operator=(const TrapCatcher&) = delete;

 private:
  [[maybe_unused]] void* handle;  // the system's, where it gives one
};

#endif
