// gramAlloc and gramFree: every allocation of synlib passes here, which is
// what lets a test fail the nth one (see synlib/heap.h).
#include "synlib/heap.h"

#include <kerna.h>

#include "tables/frame.h"

namespace {

XHeap* privateHeap = nullptr;  // created by the first gramAlloc, never destroyed
unsigned long attempts = 0;
unsigned long live = 0;
unsigned long failAt = 0;  // 0: no fault injected
bool failFromThenOn = false;

bool faultInjected() {
  ++attempts;
  if (failAt == 0 || attempts < failAt) return false;
  return attempts == failAt || failFromThenOn;
}

}  // namespace

void* gramAlloc(unsigned int size) {
  if (faultInjected()) return nullptr;
  if (privateHeap == nullptr) {
    privateHeap = kerCreateHeap(0, 0x3FFFF, "grm", 0);
    if (privateHeap == nullptr) return nullptr;
  }
  void* memory = privateHeap->alloc(size, false);
  if (memory != nullptr) ++live;
  return memory;
}

void gramFree(void* memory) {
  if (memory == nullptr || privateHeap == nullptr) return;
  privateHeap->free(memory);
  --live;
}

XHeap* gramHeap() { return privateHeap; }

void gramFailAt(unsigned long nth, bool fromThenOn) {
  failAt = nth == 0 ? 0 : attempts + nth;
  failFromThenOn = fromThenOn;
}

unsigned long gramAllocationCount() { return attempts; }

unsigned long gramLiveAllocations() { return live; }
