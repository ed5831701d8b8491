// The private heap: the allocation hook of the whole library. Internal to
// synlib.
//
// gramAlloc answers `size` bytes of uncleared memory, aligned for any
// object, or null when the private heap (created by the first call and
// kept until the process ends) can't supply them or a test has injected a
// fault. Every object of synlib comes from here, which is what lets a test
// fail the nth allocation. gramFree takes back what gramAlloc gave; null
// is ignored, also before the heap exists.
#ifndef SYNLIB_SRC_TABLES_HEAP_H
#define SYNLIB_SRC_TABLES_HEAP_H

class XHeap;

void* gramAlloc(unsigned int size);
void gramFree(void* memory);
// The private heap, or null before the first allocation. For measurements
// only: kerGetHeapInfo on it tells what the library's objects occupy.
XHeap* gramHeap();

#endif
