// What every fuzz entry function uses: a check that stops the process with a
// message when an invariant breaks (libFuzzer then keeps the input as a
// crash; the regression replay reports the file), and the leak check of the
// private heap, whose blocks a leak sanitizer cannot see.
#ifndef SYNLIB_FUZZ_SUPPORT_CHECK_H
#define SYNLIB_FUZZ_SUPPORT_CHECK_H

#include <cstdio>
#include <cstdlib>

#include "tables/heap_faults.h"

#define FUZZ_CHECK(condition)                                                                 \
  do {                                                                                        \
    if (!(condition)) {                                                                       \
      std::fprintf(stderr, "%s:%d: fuzz check failed: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                           \
    }                                                                                         \
  } while (0)

// Blocks of the private heap made during one run of an entry function and
// never released: the entry checks that none remain once it has deleted
// everything it was given.
class HeapLeakGuard {
 public:
  HeapLeakGuard() : start(gramLiveAllocations()) {}
  HeapLeakGuard(const HeapLeakGuard&) = delete;
  HeapLeakGuard& operator=(const HeapLeakGuard&) = delete;
  // Stops the process when the count of live blocks differs from the start.
  void verify() const { FUZZ_CHECK(gramLiveAllocations() == start); }

 private:
  unsigned long start;
};

#endif
