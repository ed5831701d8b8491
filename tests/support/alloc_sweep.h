// Allocation-failure sweeps over the private heap. A sweep runs one trial
// for nth = 1, 2, 3, ... in each of two modes (only the nth allocation
// fails; every allocation from the nth on fails) and stops a mode once a
// trial's operation made fewer than nth allocations, that is, once the
// operation ran to its end without meeting the fault. The trial builds its
// own fresh state, arms the fault just around the operation and checks
// the outcome itself: no leak, the documented answer, the state unchanged
// or complete, and the operation's answer once the fault is cleared.
#ifndef SYNLIB_TESTS_SUPPORT_ALLOC_SWEEP_H
#define SYNLIB_TESTS_SUPPORT_ALLOC_SWEEP_H

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tables/heap_faults.h"

namespace sweep {

// The fault of one trial. arm() just before the operation, disarm() right
// after it (before any check that allocates); both once per trial.
class Fault {
 public:
  Fault(unsigned long nth, bool fromThenOn) : nth(nth), fromThenOn(fromThenOn) {}

  void arm() {
    start = gramAllocationCount();
    armed = true;
    gramFailAt(nth, fromThenOn);
  }
  void disarm() {
    gramFailAt(0, false);
    attempted = gramAllocationCount() - start;
    disarmed = true;
  }

  // Whether the operation reached the failing allocation.
  bool hit() const { return attempted >= nth; }
  // Allocations the operation attempted while armed.
  unsigned long attempts() const { return attempted; }
  bool used() const { return armed && disarmed; }

  const unsigned long nth;
  const bool fromThenOn;

 private:
  unsigned long start = 0;
  unsigned long attempted = 0;
  bool armed = false;
  bool disarmed = false;
};

// What a sweep covered: the allocation points met in each mode.
struct Coverage {
  unsigned long once = 0;
  unsigned long fromThenOn = 0;
};

// Runs `trial(Fault&)` over every allocation point of its operation in both
// modes, prints "<what>: N allocation points (once), M (from then on)" and
// answers the counts. A trial that stops with a fatal failure ends the
// sweep; `limit` bounds a sweep whose operation never completes.
template <class Trial>
Coverage sweepAllocations(const std::string& what, Trial trial, unsigned long limit = 100000) {
  Coverage coverage;
  for (bool fromThenOn : {false, true}) {
    unsigned long& points = fromThenOn ? coverage.fromThenOn : coverage.once;
    for (unsigned long nth = 1;; ++nth) {
      SCOPED_TRACE(what + ": allocation " + std::to_string(nth) +
                   (fromThenOn ? " and every later one fail" : " fails"));
      Fault fault(nth, fromThenOn);
      trial(fault);
      gramFailAt(0, false);
      if (::testing::Test::HasFatalFailure()) return coverage;
      if (!fault.used()) {
        ADD_FAILURE() << "the trial never armed and disarmed its fault";
        return coverage;
      }
      if (!fault.hit()) break;
      ++points;
      if (nth >= limit) {
        ADD_FAILURE() << "the operation still allocates after " << limit << " points";
        return coverage;
      }
    }
  }
  std::printf("%s: %lu allocation points (once), %lu (from then on)\n", what.c_str(), coverage.once,
              coverage.fromThenOn);
  return coverage;
}

}  // namespace sweep

#endif
