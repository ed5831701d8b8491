// Blocks of one size from the private heap, taken a batch at a time: for a
// loader that makes many objects of one size in a row, one call into the
// heap per batch instead of one per object. Internal to synlib.
//
// Every block is an allocation of its own, owned by the object made in it
// and released with gramFree like any other (the classes' operator delete);
// the blocks left over go back to the heap with the supply. The batches
// grow from kFirstBatch to Batch blocks, so that a small grammar leaves few
// over.
#ifndef SYNLIB_SRC_TABLES_BLOCK_SUPPLY_H
#define SYNLIB_SRC_TABLES_BLOCK_SUPPLY_H

#include <cstring>

#include "tables/heap.h"

template <unsigned int Size, unsigned int Batch = 64>
class BlockSupply {
 public:
  BlockSupply() = default;
  ~BlockSupply() {
    while (next < stored) gramFree(blocks[next++]);
  }
  BlockSupply(const BlockSupply&) = delete;  // owns the blocks it holds
  BlockSupply& operator=(const BlockSupply&) = delete;

  // A block of Size bytes, or null when the heap has none. A batch comes
  // whole or not at all, so the load that asked fails at the batch whose
  // allocation failed.
  void* take() {
    if (next == stored && !refill()) return nullptr;
    return blocks[next++];
  }

  // `count` blocks in `blocks`, or none: false when the heap gave out.
  bool take(unsigned int count, void** out) {
    for (unsigned int taken = 0; taken < count;) {
      if (next == stored && !refill()) {
        while (taken > 0) gramFree(out[--taken]);
        return false;
      }
      unsigned int now = count - taken < stored - next ? count - taken : stored - next;
      std::memcpy(out + taken, blocks + next, now * sizeof(void*));
      next += now;
      taken += now;
    }
    return true;
  }

  // Takes back a block from take that was never used, in place of the
  // block taken last; when the batch has no room, it goes back to the heap.
  void giveBack(void* unused) {
    if (next > 0) {
      blocks[--next] = unused;
    } else {
      gramFree(unused);
    }
  }

  // giveBack for each of `count` blocks, the last first.
  void giveBack(unsigned int count, void* const* unused) {
    while (count > 0) giveBack(unused[--count]);
  }

 private:
  static constexpr unsigned int kFirstBatch = Batch < 8 ? Batch : 8;

  bool refill() {
    if (!gramAllocBatch(Size, size, blocks)) return false;
    next = 0;
    stored = size;
    if (size < Batch) size = size * 2 < Batch ? size * 2 : Batch;
    return true;
  }

  void* blocks[Batch];
  unsigned int next = 0;
  unsigned int stored = 0;
  unsigned int size = kFirstBatch;  // of the next batch
};

#endif
