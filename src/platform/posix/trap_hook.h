// A way for tests to watch the pure-virtual trap on POSIX systems, which
// have no continuable software exceptions of their own. Not exported from
// the shared library: only programs linked with the library's objects
// reach it. Internal to synlib.
#ifndef SYNLIB_SRC_PLATFORM_POSIX_TRAP_HOOK_H
#define SYNLIB_SRC_PLATFORM_POSIX_TRAP_HOOK_H

#include <cstdint>

// Called by raiseTrap with the exception's code; answering true lets the
// faulty call go on, false stops the process as if there were no hook.
typedef bool (*TrapHook)(std::uint32_t code);

// Installs `hook` (null: none) and answers the one it replaces.
TrapHook setTrapHook(TrapHook hook);

#endif
