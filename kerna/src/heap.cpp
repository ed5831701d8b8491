// The private heap: size classes carved from chunks, large blocks from the C
// library.
//
// Small blocks (up to kSmallLimit bytes, the redzone of a sanitized build
// included) are slots of one of kClasses size classes, 16 bytes apart. The
// heap takes chunks of kChunkSize bytes from the system, each aligned to its
// size, and hands out their pages one by one: a page, once given to a class,
// is cut into slots of that class only, and the chunk's header records the
// class of every page. A freed slot goes onto its class's free list, and
// the next request of that class takes it back first. A slot carries no
// header, so a block costs its size rounded up to 16 bytes.
//
// free finds a block's chunk by masking its address and asks the heap's
// chunk set whether that chunk is its own; a block outside every chunk is a
// large one. Large blocks come from malloc with a header that links them
// into the heap's list of large blocks.
//
// Chunks and slots are never given back before kerDestroyHeap, which
// returns every chunk and every large block at once. Everything handed out
// stays reachable from the heap: small blocks lie in its chunks, large ones
// on its list. The chunks come from the system directly, so a leak checker
// sees neither the blocks in them nor any pointer stored there.
//
// Single-threaded: a heap is used from one thread at a time.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "kerna.h"
#include "poison.h"
#include "system_memory.h"

namespace {

constexpr std::size_t kAlign = 16;
constexpr std::size_t kClassStep = kAlign;
constexpr std::size_t kSmallLimit = 256;
constexpr std::size_t kClasses = kSmallLimit / kClassStep;  // class c holds slots of c * 16 bytes
constexpr std::size_t kPageSize = 4096;
constexpr std::size_t kPagesPerChunk = kChunkSize / kPageSize;
// Larger requests are refused outright: no block of that size could exist
// on the 32-bit target, and the limit keeps every size sum below overflow.
constexpr unsigned int kMaxBlockSize = 0x7FFFFFFF;

static_assert(kChunkSize % kPageSize == 0, "a chunk holds whole pages");
static_assert(kSmallLimit <= kPageSize, "a page holds at least one slot of every class");
static_assert(kClasses < 256, "page classes are recorded in bytes");

constexpr std::size_t roundUp(std::size_t size, std::size_t step) { return (size + step - 1) / step * step; }

// The start of every chunk. pageClass is 0 for a page not yet handed out.
struct Chunk {
  Chunk* next;  // the heap's chunks, newest first
  unsigned int pagesTaken;
  unsigned char pageClass[kPagesPerChunk];
};
constexpr std::size_t kChunkHeader = roundUp(sizeof(Chunk), kAlign);

// A free slot holds the link to the next free slot of its class.
struct FreeSlot {
  FreeSlot* next;
};

// Stands kLargeHeader bytes before every large block; the block starts at
// the first 16-byte boundary that leaves room for it within the malloc'd
// region `raw` (malloc itself may align to 8 bytes only).
struct LargeBlock {
  LargeBlock* previous;
  LargeBlock* next;
  void* raw;
  std::size_t size;  // as requested
};

constexpr std::size_t kLargeHeader = roundUp(sizeof(LargeBlock), kAlign);

std::size_t largeSpan(std::size_t size) { return kLargeHeader + kAlign - 1 + size; }

// The addresses of the heap's chunks, in an open-addressed table (linear
// probing, never more than half full). Chunks are never removed.
struct ChunkSet {
  std::uintptr_t* slots;  // 0 marks an empty slot; null until the first add
  std::size_t capacity;   // a power of two
  std::size_t count;

  std::size_t home(std::uintptr_t chunk) const { return (chunk / kChunkSize) & (capacity - 1); }

  bool contains(std::uintptr_t chunk) const {
    if (capacity == 0) return false;
    for (std::size_t i = home(chunk);; i = (i + 1) & (capacity - 1)) {
      if (slots[i] == chunk) return true;
      if (slots[i] == 0) return false;
    }
  }

  void place(std::uintptr_t chunk) {
    std::size_t i = home(chunk);
    while (slots[i] != 0) i = (i + 1) & (capacity - 1);
    slots[i] = chunk;
  }

  // Makes room for one more chunk; false, changing nothing, when the table
  // can't grow. `grown` receives the bytes the table grew by.
  bool reserve(std::size_t* grown) {
    *grown = 0;
    if (2 * (count + 1) <= capacity) return true;
    std::size_t wider = capacity == 0 ? 16 : 2 * capacity;
    std::uintptr_t* table = static_cast<std::uintptr_t*>(std::calloc(wider, sizeof *table));
    if (table == nullptr) return false;
    std::uintptr_t* old = slots;
    std::size_t oldCapacity = capacity;
    slots = table;
    capacity = wider;
    for (std::size_t i = 0; i < oldCapacity; ++i) {
      if (old[i] != 0) place(old[i]);
    }
    std::free(old);
    *grown = (wider - oldCapacity) * sizeof *table;
    return true;
  }
};

}  // namespace

struct XHeap::State {
  FreeSlot* freeSlots[kClasses + 1];
  char* carve[kClasses + 1];     // next uncut slot in the class's newest page
  char* carveEnd[kClasses + 1];  // end of that page
  Chunk* chunks;                 // newest first; pages are taken from the newest
  ChunkSet chunkSet;
  LargeBlock largeBlocks;  // sentinel of the circular list of large blocks
  std::size_t limit;       // 0: none
  KerHeapInfo info;

  bool mayTake(std::size_t bytes) const {
    return limit == 0 || (info.systemBytes <= limit && bytes <= limit - info.systemBytes);
  }

  Chunk* addChunk() {
    std::size_t grown = 0;
    if (!mayTake(kChunkSize) || !chunkSet.reserve(&grown)) return nullptr;
    info.systemBytes += grown;
    if (!mayTake(kChunkSize)) return nullptr;
    Chunk* chunk = static_cast<Chunk*>(getChunk());
    if (chunk == nullptr) return nullptr;
    chunkSet.place(reinterpret_cast<std::uintptr_t>(chunk));
    ++chunkSet.count;
    std::memset(chunk, 0, sizeof *chunk);
    chunk->next = chunks;
    chunks = chunk;
    poisonMemory(reinterpret_cast<char*>(chunk) + kChunkHeader, kChunkSize - kChunkHeader);
    info.systemBytes += kChunkSize;
    return chunk;
  }

  // Gives the next free page to class `sizeClass`; false when no chunk can
  // be had.
  bool addPage(std::size_t sizeClass) {
    Chunk* chunk = chunks;
    if (chunk == nullptr || chunk->pagesTaken == kPagesPerChunk) chunk = addChunk();
    if (chunk == nullptr) return false;
    unsigned int page = chunk->pagesTaken++;
    chunk->pageClass[page] = static_cast<unsigned char>(sizeClass);
    char* start = reinterpret_cast<char*>(chunk) + page * kPageSize;
    carveEnd[sizeClass] = start + kPageSize;
    carve[sizeClass] = page == 0 ? start + kChunkHeader : start;
    return true;
  }

  void* allocSmall(std::size_t size) {
    std::size_t sizeClass = (size + kRedzone + kClassStep - 1) / kClassStep;
    if (sizeClass == 0) sizeClass = 1;
    std::size_t slotSize = sizeClass * kClassStep;
    char* slot;
    if (FreeSlot* reused = freeSlots[sizeClass]) {
      unpoisonMemory(reused, sizeof *reused);
      freeSlots[sizeClass] = reused->next;
      slot = reinterpret_cast<char*>(reused);
      poisonMemory(slot, slotSize);
    } else {
      if (static_cast<std::size_t>(carveEnd[sizeClass] - carve[sizeClass]) < slotSize &&
          !addPage(sizeClass)) {
        return nullptr;
      }
      slot = carve[sizeClass];
      carve[sizeClass] += slotSize;
    }
    unpoisonMemory(slot, size);
    info.blockBytes += slotSize;
    return slot;
  }

  void freeSmall(Chunk* chunk, void* memory) {
    std::size_t page =
        (reinterpret_cast<std::uintptr_t>(memory) - reinterpret_cast<std::uintptr_t>(chunk)) /
        kPageSize;
    std::size_t sizeClass = chunk->pageClass[page];
    std::size_t slotSize = sizeClass * kClassStep;
    poisonMemory(memory, slotSize);
    FreeSlot* freed = static_cast<FreeSlot*>(memory);
    unpoisonMemory(freed, sizeof *freed);
    freed->next = freeSlots[sizeClass];
    poisonMemory(freed, sizeof *freed);
    freeSlots[sizeClass] = freed;
    info.blockBytes -= slotSize;
  }

  void* allocLarge(std::size_t size) {
    std::size_t span = largeSpan(size);
    if (!mayTake(span)) return nullptr;
    char* raw = static_cast<char*>(std::malloc(span));
    if (raw == nullptr) return nullptr;
    char* memory = reinterpret_cast<char*>(
        roundUp(reinterpret_cast<std::uintptr_t>(raw) + kLargeHeader, kAlign));
    LargeBlock* block = reinterpret_cast<LargeBlock*>(memory - kLargeHeader);
    block->raw = raw;
    block->size = size;
    block->previous = &largeBlocks;
    block->next = largeBlocks.next;
    largeBlocks.next->previous = block;
    largeBlocks.next = block;
    poisonMemory(memory + size, raw + span - (memory + size));
    info.systemBytes += span;
    info.blockBytes += size;
    return memory;
  }

  void freeLarge(void* memory) {
    LargeBlock* block = reinterpret_cast<LargeBlock*>(static_cast<char*>(memory) - kLargeHeader);
    block->previous->next = block->next;
    block->next->previous = block->previous;
    std::size_t span = largeSpan(block->size);
    info.systemBytes -= span;
    info.blockBytes -= block->size;
    unpoisonMemory(block->raw, span);
    std::free(block->raw);
  }

  void releaseAll() {
    for (LargeBlock* block = largeBlocks.next; block != &largeBlocks;) {
      LargeBlock* next = block->next;
      unpoisonMemory(block->raw, largeSpan(block->size));
      std::free(block->raw);
      block = next;
    }
    for (Chunk* chunk = chunks; chunk != nullptr;) {
      Chunk* next = chunk->next;
      unpoisonMemory(chunk, kChunkSize);
      putChunk(chunk);
      chunk = next;
    }
    std::free(chunkSet.slots);
  }
};

XHeap* kerCreateHeap(unsigned int, unsigned int, const char*, unsigned int maximumSize) {
  // The heap object and its state share one malloc'd block, which keeps
  // the large-block list within a leak checker's sight.
  constexpr std::size_t stateOffset = roundUp(sizeof(XHeap), alignof(XHeap::State));
  void* memory = std::malloc(stateOffset + sizeof(XHeap::State));
  if (memory == nullptr) return nullptr;
  XHeap* heap = new (memory) XHeap();
  XHeap::State* state = new (static_cast<char*>(memory) + stateOffset) XHeap::State();
  state->largeBlocks.previous = state->largeBlocks.next = &state->largeBlocks;
  state->limit = maximumSize;
  heap->state = state;
  return heap;
}

void kerDestroyHeap(XHeap* heap) {
  if (heap == nullptr) return;
  heap->state->releaseAll();
  heap->state->~State();
  heap->~XHeap();
  std::free(heap);
}

void kerGetHeapInfo(const XHeap* heap, KerHeapInfo* info) {
  if (info == nullptr) return;
  *info = heap == nullptr ? KerHeapInfo{0, 0, 0} : heap->state->info;
}

void* XHeap::alloc(unsigned int size, bool zero) {
  if (size > kMaxBlockSize) return nullptr;
  void* memory = size + kRedzone <= kSmallLimit ? state->allocSmall(size) : state->allocLarge(size);
  if (memory == nullptr) return nullptr;
  ++state->info.liveBlocks;
  if (zero) std::memset(memory, 0, size);
  return memory;
}

void XHeap::free(void* memory) {
  if (memory == nullptr) return;
  std::uintptr_t chunk = reinterpret_cast<std::uintptr_t>(memory) / kChunkSize * kChunkSize;
  if (state->chunkSet.contains(chunk)) {
    state->freeSmall(reinterpret_cast<Chunk*>(chunk), memory);
  } else {
    state->freeLarge(memory);
  }
  --state->info.liveBlocks;
}
