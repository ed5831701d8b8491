// The private heap: size classes carved from chunks, large blocks from the C
// library.
//
// Small blocks (up to kSmallLimit bytes, the redzone of a sanitized build
// included) are slots of one of kClasses size classes, 16 bytes apart. The
// heap takes chunks of kChunkSize bytes from the system, each aligned to its
// size, and divides them into pages. A page serves one class at a time and
// keeps its own list of freed slots; the chunk's header holds the record of
// every page. A slot carries no header, so a block costs its size rounded up
// to 16 bytes.
//
// Each class allocates from its current page: a freed slot of that page
// first, else the next uncut slot. When the page is full the class takes a
// page of its own that has room, else an empty page. A page whose last slot
// is freed becomes empty and may go to any class; it is cut afresh from its
// start, so that a heap that was emptied hands out memory in address order
// again rather than in the scattered order of the frees.
//
// free finds a block's chunk by masking its address and asks the heap's
// chunk set whether that chunk is its own; a block outside every chunk is a
// large one. Large blocks come from malloc with a header that links them
// into the heap's list of large blocks.
//
// Chunks are never given back before kerDestroyHeap, which returns every
// chunk and every large block at once. Everything handed out stays
// reachable from the heap: small blocks lie in its chunks, large ones on its
// list. The chunks come from the system directly, so a leak checker sees
// neither the blocks in them nor any pointer stored there.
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

constexpr std::size_t roundUp(std::size_t size, std::size_t step) {
  return (size + step - 1) / step * step;
}

// A free slot holds the link to the next free slot of its page.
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

  void add(std::uintptr_t chunk) {
    place(chunk);
    ++count;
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

// The record of one page. A page is empty (class 0) until a class takes it;
// it then holds `used` slots handed out, its freed slots on `freeSlots` and
// uncut slots from offset `carve` on.
struct Page {
  FreeSlot* freeSlots;
  Page* next;      // in its class's list of pages with room, or in the pool of empty pages
  Page* previous;  // in its class's list of pages with room
  std::uint16_t carve;
  std::uint16_t used;
  std::uint8_t sizeClass;
  bool listed;  // on its class's list of pages with room
};

// The start of every chunk.
struct Chunk {
  Chunk* next;              // the heap's chunks, newest first
  unsigned int pagesTaken;  // pages ever used; the rest lie untouched
  Page pages[kPagesPerChunk];
};
constexpr std::size_t kChunkHeader = roundUp(sizeof(Chunk), kAlign);
static_assert(kChunkHeader + kSmallLimit <= kPageSize, "the first page has room after the header");
static_assert(kPageSize <= 0xFFFF, "page offsets fit 16 bits");

Chunk* chunkOf(const void* address) {
  return reinterpret_cast<Chunk*>(reinterpret_cast<std::uintptr_t>(address) / kChunkSize *
                                  kChunkSize);
}

char* startOf(Page* page) {
  Chunk* chunk = chunkOf(page);
  return reinterpret_cast<char*>(chunk) + (page - chunk->pages) * kPageSize;
}

// The first page shares its room with the chunk's header.
std::uint16_t firstSlotOf(Page* page) {
  return static_cast<std::uint16_t>(page == chunkOf(page)->pages ? kChunkHeader : 0);
}

}  // namespace

struct XHeap::State {
  Page* current[kClasses + 1];   // the page each class allocates from, or null
  Page* withRoom[kClasses + 1];  // the class's other pages that have freed slots
  Page* emptyPages;              // pages that no class holds, once used
  Chunk* chunks;                 // newest first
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
    chunkSet.add(reinterpret_cast<std::uintptr_t>(chunk));
    std::memset(chunk, 0, sizeof *chunk);
    chunk->next = chunks;
    chunks = chunk;
    poisonMemory(reinterpret_cast<char*>(chunk) + kChunkHeader, kChunkSize - kChunkHeader);
    info.systemBytes += kChunkSize;
    return chunk;
  }

  // An empty page: one given back, else the next untouched one.
  Page* takeEmptyPage() {
    if (Page* page = emptyPages) {
      emptyPages = page->next;
      return page;
    }
    Chunk* chunk = chunks;
    if (chunk == nullptr || chunk->pagesTaken == kPagesPerChunk) chunk = addChunk();
    if (chunk == nullptr) return nullptr;
    return &chunk->pages[chunk->pagesTaken++];
  }

  void list(Page* page, std::size_t sizeClass) {
    page->previous = nullptr;
    page->next = withRoom[sizeClass];
    if (page->next != nullptr) page->next->previous = page;
    withRoom[sizeClass] = page;
    page->listed = true;
  }

  void unlist(Page* page) {
    if (page->previous != nullptr) {
      page->previous->next = page->next;
    } else {
      withRoom[page->sizeClass] = page->next;
    }
    if (page->next != nullptr) page->next->previous = page->previous;
    page->listed = false;
  }

  // A page with room for class `sizeClass`: one of its own, else an empty
  // one; null when no chunk can be had.
  Page* takePage(std::size_t sizeClass) {
    if (Page* page = withRoom[sizeClass]) {
      unlist(page);
      return page;
    }
    Page* page = takeEmptyPage();
    if (page == nullptr) return nullptr;
    page->sizeClass = static_cast<std::uint8_t>(sizeClass);
    page->carve = firstSlotOf(page);
    page->used = 0;
    page->freeSlots = nullptr;
    return page;
  }

  void* allocSmall(std::size_t size) {
    std::size_t sizeClass = (size + kRedzone + kClassStep - 1) / kClassStep;
    if (sizeClass == 0) sizeClass = 1;
    std::size_t slotSize = sizeClass * kClassStep;
    Page* page = current[sizeClass];
    if (page == nullptr || (page->freeSlots == nullptr && page->carve + slotSize > kPageSize)) {
      page = takePage(sizeClass);
      if (page == nullptr) return nullptr;
      current[sizeClass] = page;
    }
    char* slot;
    if (FreeSlot* reused = page->freeSlots) {
      unpoisonMemory(reused, sizeof *reused);
      page->freeSlots = reused->next;
      slot = reinterpret_cast<char*>(reused);
      poisonMemory(slot, slotSize);
    } else {
      slot = startOf(page) + page->carve;
      page->carve = static_cast<std::uint16_t>(page->carve + slotSize);
    }
    ++page->used;
    unpoisonMemory(slot, size);
    info.blockBytes += slotSize;
    return slot;
  }

  void freeSmall(Chunk* chunk, void* memory) {
    Page* page =
        &chunk->pages[(static_cast<char*>(memory) - reinterpret_cast<char*>(chunk)) / kPageSize];
    std::size_t sizeClass = page->sizeClass;
    std::size_t slotSize = sizeClass * kClassStep;
    info.blockBytes -= slotSize;
    poisonMemory(memory, slotSize);
    if (--page->used == 0) {
      // Empty: cut afresh, by this class while it is the current page, else
      // by whichever class takes it next.
      page->freeSlots = nullptr;
      page->carve = firstSlotOf(page);
      if (page == current[sizeClass]) return;
      if (page->listed) unlist(page);
      page->sizeClass = 0;
      page->next = emptyPages;
      emptyPages = page;
      return;
    }
    FreeSlot* freed = static_cast<FreeSlot*>(memory);
    unpoisonMemory(freed, sizeof *freed);
    freed->next = page->freeSlots;
    poisonMemory(freed, sizeof *freed);
    page->freeSlots = freed;
    if (page != current[sizeClass] && !page->listed) list(page, sizeClass);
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
  Chunk* chunk = chunkOf(memory);
  if (state->chunkSet.contains(reinterpret_cast<std::uintptr_t>(chunk))) {
    state->freeSmall(chunk, memory);
  } else {
    state->freeLarge(memory);
  }
  --state->info.liveBlocks;
}
