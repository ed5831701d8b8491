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

#include <kerna.h>

// The private heap once it exists, in the library as it ships; always null
// in the test build, where every allocation is counted and may be failed.
// gramAlloc goes straight to it when it is set.
extern XHeap* gramDirectHeap;

// gramAlloc when gramDirectHeap is null: creates the heap, counts and
// fails allocations in the test build.
void* gramAllocFirst(unsigned int size);

inline void* gramAlloc(unsigned int size) {
  if (XHeap* heap = gramDirectHeap) return heap->alloc(size, false);
  return gramAllocFirst(size);
}

// `count` blocks of `size` bytes in `blocks`, each an allocation of its
// own as if from gramAlloc (in the test build each is counted and may be
// failed), or none: false when the heap can't supply them all, and those
// it gave went back. For loaders that make many objects of one size in a
// row: one call into the heap for the lot.
bool gramAllocBatch(unsigned int size, unsigned int count, void** blocks);

void gramFree(void* memory);
// The private heap, or null before the first allocation. For measurements
// only: kerGetHeapInfo on it tells what the library's objects occupy.
XHeap* gramHeap();

#endif
