// The private heap and its test controls. Every object of synlib is
// allocated from one private heap, created by the first allocation and kept
// until the process ends. Allocation never throws: an exhausted heap gives
// null, and each operation says what it then does.
#ifndef SYNLIB_HEAP_H
#define SYNLIB_HEAP_H

#include "synlib/export.h"

// Fault injection, for tests. After gramFailAt(n, false) the nth allocation
// from now (counted from 1) fails, once; after gramFailAt(n, true) every
// allocation from the nth on fails. gramFailAt(0, ...) clears the fault.
SYNLIB_API void gramFailAt(unsigned long nth, bool fromThenOn);
// Allocations attempted since the process started (failed ones included).
SYNLIB_API unsigned long gramAllocationCount();
// Allocations made and not yet released: a leak check compares two readings.
SYNLIB_API unsigned long gramLiveAllocations();

#endif
