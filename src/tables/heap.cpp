// The private heap's hook: gramAlloc's first path (and, in the test build,
// its only one) and gramFree. Built twice: as the library ships, and with
// SYNLIB_FAULT_INJECTION for the tests, which then count allocations and
// fail the nth (heap_faults.h).
#include "tables/heap.h"

#include <kerna.h>

namespace {

XHeap* privateHeap = nullptr;  // created by the first gramAlloc, never destroyed

}  // namespace

XHeap* gramDirectHeap = nullptr;

#if defined(SYNLIB_FAULT_INJECTION)

#include "tables/heap_faults.h"

namespace {

unsigned long attempts = 0;
unsigned long live = 0;
unsigned long failAt = 0;  // 0: no fault injected
bool failFromThenOn = false;

bool faultInjected() {
  ++attempts;
  if (failAt == 0 || attempts < failAt) return false;
  return attempts == failAt || failFromThenOn;
}

void countLive(long change) { live += static_cast<unsigned long>(change); }
// Every allocation is counted here: gramAlloc never goes to the heap
// directly.
void allowDirectAllocation() {}

}  // namespace

void gramFailAt(unsigned long nth, bool fromThenOn) {
  failAt = nth == 0 ? 0 : attempts + nth;
  failFromThenOn = fromThenOn;
}

unsigned long gramAllocationCount() { return attempts; }

unsigned long gramLiveAllocations() { return live; }

#else

namespace {

bool faultInjected() { return false; }
void countLive(long) {}
// Nothing to count or fail: once the heap exists, gramAlloc goes to it.
void allowDirectAllocation() { gramDirectHeap = privateHeap; }

}  // namespace

#endif

void* gramAllocFirst(unsigned int size) {
  if (faultInjected()) return nullptr;
  if (privateHeap == nullptr) {
    privateHeap = kerCreateHeap(0, 0x3FFFF, "grm", 0);
    if (privateHeap == nullptr) return nullptr;
    allowDirectAllocation();
  }
  void* memory = privateHeap->alloc(size, false);
  if (memory != nullptr) countLive(1);
  return memory;
}

bool gramAllocBatch(unsigned int size, unsigned int count, void** blocks) {
  unsigned int stored = 0;
  if (XHeap* heap = gramDirectHeap) {
    stored = heap->allocBlocks(size, count, blocks);
  } else {
    while (stored < count && (blocks[stored] = gramAllocFirst(size)) != nullptr) ++stored;
  }
  if (stored == count) return true;
  while (stored > 0) gramFree(blocks[--stored]);
  return false;
}

void gramFree(void* memory) {
  if (memory == nullptr || privateHeap == nullptr) return;
  privateHeap->free(memory);
  countLive(-1);
}

XHeap* gramHeap() { return privateHeap; }
