// Fault injection and allocation counts of the private heap, for tests.
// They exist only in the test build of the library (the static archive
// synlib_internal, and the shared library of a build with tests or fuzz
// targets); the library as installed has none of them. Internal to synlib.
#ifndef SYNLIB_SRC_TABLES_HEAP_FAULTS_H
#define SYNLIB_SRC_TABLES_HEAP_FAULTS_H

#include "synlib/export.h"

// After gramFailAt(n, false) the nth allocation from now (counted from 1)
// fails, once; after gramFailAt(n, true) every allocation from the nth on
// fails. gramFailAt(0, ...) clears the fault.
SYNLIB_API void gramFailAt(unsigned long nth, bool fromThenOn);
// Allocations attempted since the process started (failed ones included).
SYNLIB_API unsigned long gramAllocationCount();
// Allocations made and not yet released: a leak check compares two readings.
SYNLIB_API unsigned long gramLiveAllocations();

#endif
