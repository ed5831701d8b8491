// The private heap. Provisional backing: each block is one malloc with a
// small header that links it into the heap's list, so that kerDestroyHeap
// can return everything at once.
#include <cstdlib>
#include <cstring>
#include <new>

#include "kerna.h"

struct alignas(16) BlockHeader {
  BlockHeader* previous;
  BlockHeader* next;
};

struct XHeap::State {
  BlockHeader list;  // sentinel of a circular list of live blocks
};

XHeap* kerCreateHeap(unsigned int, unsigned int, const char*, unsigned int) {
  void* memory = std::malloc(sizeof(XHeap) + sizeof(XHeap::State));
  if (memory == nullptr) return nullptr;
  XHeap* heap = new (memory) XHeap();
  heap->state = new (static_cast<char*>(memory) + sizeof(XHeap)) XHeap::State();
  heap->state->list.previous = heap->state->list.next = &heap->state->list;
  return heap;
}

void kerDestroyHeap(XHeap* heap) {
  if (heap == nullptr) return;
  BlockHeader* sentinel = &heap->state->list;
  for (BlockHeader* block = sentinel->next; block != sentinel;) {
    BlockHeader* next = block->next;
    std::free(block);
    block = next;
  }
  heap->~XHeap();
  std::free(heap);
}

void* XHeap::alloc(unsigned int size, bool zero) {
  BlockHeader* block = static_cast<BlockHeader*>(std::malloc(sizeof(BlockHeader) + size));
  if (block == nullptr) return nullptr;
  BlockHeader* sentinel = &state->list;
  block->next = sentinel->next;
  block->previous = sentinel;
  sentinel->next->previous = block;
  sentinel->next = block;
  void* memory = block + 1;
  if (zero) std::memset(memory, 0, size);
  return memory;
}

void XHeap::free(void* memory) {
  if (memory == nullptr) return;
  BlockHeader* block = static_cast<BlockHeader*>(memory) - 1;
  block->previous->next = block->next;
  block->next->previous = block->previous;
  std::free(block);
}
