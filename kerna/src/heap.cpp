// The private heap: size classes carved from chunks, large blocks in
// regions of their own.
//
// Small blocks (up to kSmallLimit bytes, the redzone of a sanitized build
// included) are slots of one of the size classes in kSlotSizes: 16 bytes
// apart up to 256, then a quarter apart. The heap takes chunks of
// kChunkSize bytes from the system, each aligned to its size, and divides
// them into pages. A page serves one class at a time and keeps its own list
// of freed slots; the chunk's header holds the record of each of its pages.
// A slot carries no header, so a block costs its size rounded up to its
// class.
//
// Each class allocates from its current page: a freed slot of that page
// first, else the next uncut slot, both on alloc's common path (a class
// without a page yet has a record that offers neither). When the page is
// full the class takes a page of its own that has room, else an empty page.
// A page whose last slot is freed becomes empty and may go to any class; it
// is cut afresh from its start, so that a heap that was emptied hands out
// memory in address order again rather than in the scattered order of the
// frees.
// What the heap holds (kerGetHeapInfo) is counted from the pages' records
// when asked, so that neither path keeps a tally.
//
// A large block gets a region of its own, also aligned to kChunkSize, with
// a header that links it into the heap's list of large blocks; the block
// starts kLargeOffset bytes into the region. No slot starts that close to a
// chunk's start (the chunk's header is in the way), so free tells the two
// kinds apart by the block's offset from the kChunkSize boundary below it.
//
// Chunks are never given back before kerDestroyHeap, which returns every
// chunk and every large region at once. All memory comes from the system
// directly, never from malloc, so a leak checker reports no block of the
// heap; in a sanitized build the heap's memory is registered with it as a
// root instead, so that what the blocks point to counts as reachable.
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
constexpr std::size_t kPageSize = 4096;
constexpr std::size_t kPagesPerChunk = kChunkSize / kPageSize;
// Slot size of each class; class 0 marks an empty page.
constexpr std::uint16_t kSlotSizes[] = {0,   16,  32,  48,  64,   80,   96,   112,  128, 144,
                                        160, 176, 192, 208, 224,  240,  256,  320,  384, 448,
                                        512, 640, 768, 896, 1024, 1280, 1536, 1792, 2048};
constexpr std::size_t kClasses = sizeof kSlotSizes / sizeof kSlotSizes[0];
constexpr std::size_t kSmallLimit = kSlotSizes[kClasses - 1];
constexpr std::size_t kLargeOffset = 64;
// Larger requests are refused outright: no block of that size could exist
// on the 32-bit target, and the limit keeps every size sum below overflow.
constexpr unsigned int kMaxBlockSize = 0x7FFFFFFF;

constexpr std::size_t roundUp(std::size_t size, std::size_t step) {
  return (size + step - 1) / step * step;
}

// The class of each size in steps of 16 bytes: entry (size + 15) / 16 is
// the class whose slots hold `size` bytes (1 to kSmallLimit); entry 0 that
// of a 0-byte block, the 16-byte class.
struct ClassTable {
  std::uint8_t of[kSmallLimit / 16 + 1] = {};
  constexpr ClassTable() {
    std::size_t sizeClass = 1;
    for (std::size_t step = 0; step <= kSmallLimit / 16; ++step) {
      while (kSlotSizes[sizeClass] < step * 16) ++sizeClass;
      of[step] = static_cast<std::uint8_t>(sizeClass);
    }
  }
};
constexpr ClassTable kClassOf;

// The class whose slots hold `size` bytes (at most kSmallLimit).
std::size_t classOf(std::size_t size) { return kClassOf.of[(size + 15) / 16]; }

#if defined(__GNUC__)
#define KERNA_COLD __attribute__((noinline, cold))
#else
#define KERNA_COLD
#endif

// A free slot holds the link to the next free slot of its page.
struct FreeSlot {
  FreeSlot* next;
};

// The record of one page. A page is empty (class 0) until a class takes it;
// it then holds `used` slots handed out, its freed slots on `freeSlots` and
// `uncutLeft` uncut slots from `uncut` on.
struct Page {
  FreeSlot* freeSlots;
  char* uncut;
  Page* next;         // in its class's list of pages with room, or among the empty pages
  Page* previous;     // in its class's list of pages with room
  unsigned int used;  // counts of natural width: the common paths step them
  unsigned int uncutLeft;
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

// The start of every large block's region.
struct LargeBlock {
  LargeBlock* previous;
  LargeBlock* next;
  std::size_t size;        // as requested
  std::size_t regionSize;  // as taken from the system
};

static_assert(kChunkSize % kPageSize == 0, "a chunk holds whole pages");
static_assert(kClasses < 256, "page classes are recorded in bytes");
static_assert(kChunkHeader + kSmallLimit <= kPageSize, "every class fits the first page");
static_assert(sizeof(LargeBlock) <= kLargeOffset && kLargeOffset % kAlign == 0,
              "the large block's header fits before it");
static_assert(kLargeOffset < kChunkHeader, "no slot starts where a large block does");

std::size_t processSystemBytes = 0;  // all heaps together

Chunk* chunkOf(const void* address) {
  return reinterpret_cast<Chunk*>(reinterpret_cast<std::uintptr_t>(address) / kChunkSize *
                                  kChunkSize);
}

bool isLarge(const void* memory) {
  return reinterpret_cast<std::uintptr_t>(memory) % kChunkSize == kLargeOffset;
}

char* startOf(Page* page) {
  Chunk* chunk = chunkOf(page);
  return reinterpret_cast<char*>(chunk) + (page - chunk->pages) * kPageSize;
}

// Makes every slot of `page` uncut, for slots of `slotSize` bytes. The
// first page shares its room with the chunk's header.
void cutAfresh(Page* page, std::size_t slotSize) {
  std::size_t first = page == chunkOf(page)->pages ? kChunkHeader : 0;
  page->uncut = startOf(page) + first;
  page->uncutLeft = static_cast<unsigned int>((kPageSize - first) / slotSize);
}

}  // namespace

struct XHeap::State {
  // The page each class allocates from; `none` until the class has one.
  Page* current[kClasses];
  Page* withRoom[kClasses];  // the class's other pages that have freed slots
  Page* emptyPages;          // pages that no class holds, once used
  Chunk* chunks;             // newest first
  LargeBlock largeBlocks;    // sentinel of the circular list of large blocks
  std::size_t limit;         // 0: none
  std::size_t systemBytes;   // taken from the system and not yet given back
  // A page record of no chunk, with nothing to hand out and nothing to cut:
  // the current page of a class that has none, so that the common path of
  // alloc needs no test for a missing page.
  Page none;

  State() : current(), withRoom(), emptyPages(nullptr), chunks(nullptr), limit(0), systemBytes(0) {
    largeBlocks.previous = largeBlocks.next = &largeBlocks;
    none = Page{nullptr, nullptr, nullptr, nullptr, 0, 0, 0, false};
    for (Page*& page : current) page = &none;
  }

  // A region of `size` bytes from the system, within the limit.
  void* takeRegion(std::size_t size) {
    if (limit != 0 && (systemBytes > limit || size > limit - systemBytes)) return nullptr;
    void* region = getRegion(size);
    if (region == nullptr) return nullptr;
    registerRoot(region, size);
    systemBytes += size;
    processSystemBytes += size;
    return region;
  }

  void giveRegion(void* region, std::size_t size) {
    unregisterRoot(region, size);
    unpoisonMemory(region, size);
    putRegion(region, size);
    systemBytes -= size;
    processSystemBytes -= size;
  }

  // An empty page: one given back, else the next untouched one.
  Page* takeEmptyPage() {
    if (Page* page = emptyPages) {
      emptyPages = page->next;
      return page;
    }
    Chunk* chunk = chunks;
    if (chunk == nullptr || chunk->pagesTaken == kPagesPerChunk) {
      chunk = static_cast<Chunk*>(takeRegion(kChunkSize));
      if (chunk == nullptr) return nullptr;
      chunk->next = chunks;
      chunks = chunk;
      poisonMemory(reinterpret_cast<char*>(chunk) + kChunkHeader, kChunkSize - kChunkHeader);
    }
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
    cutAfresh(page, kSlotSizes[sizeClass]);
    page->used = 0;
    page->freeSlots = nullptr;
    return page;
  }

  // Takes the first free slot of `page`, which has one, for `size` bytes.
  static void* popSlot(Page* page, std::size_t size, std::size_t slotSize) {
    FreeSlot* slot = page->freeSlots;
    unpoisonMemory(slot, sizeof *slot);
    page->freeSlots = slot->next;
    ++page->used;
    poisonMemory(slot, slotSize);
    unpoisonMemory(slot, size);
    return slot;
  }

  // Cuts the next uncut slot of `page`, which has one, for `size` bytes.
  static void* cutSlot(Page* page, std::size_t size, std::size_t slotSize) {
    char* slot = page->uncut;
    page->uncut = slot + slotSize;
    --page->uncutLeft;
    ++page->used;
    unpoisonMemory(slot, size);
    return slot;
  }

  // A small block when the class's current page is full: another page.
  KERNA_COLD void* allocSmallSlow(std::size_t size) {
    std::size_t sizeClass = classOf(size + kRedzone);
    std::size_t slotSize = kSlotSizes[sizeClass];
    Page* page = takePage(sizeClass);
    if (page == nullptr) return nullptr;
    current[sizeClass] = page;
    if (page->freeSlots != nullptr) return popSlot(page, size, slotSize);
    return cutSlot(page, size, slotSize);
  }

  void freeSmall(void* memory) {
    Chunk* chunk = chunkOf(memory);
    Page* page =
        &chunk->pages[(static_cast<char*>(memory) - reinterpret_cast<char*>(chunk)) / kPageSize];
    std::size_t sizeClass = page->sizeClass;
    poisonMemory(memory, kSlotSizes[sizeClass]);
    if (--page->used == 0) {
      // Empty: cut afresh, by this class while it is the current page, else
      // by whichever class takes it next.
      page->freeSlots = nullptr;
      cutAfresh(page, kSlotSizes[sizeClass]);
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

  KERNA_COLD void* allocLarge(std::size_t size) {
    std::size_t regionSize = roundUp(kLargeOffset + size, kPageSize);
    LargeBlock* block = static_cast<LargeBlock*>(takeRegion(regionSize));
    if (block == nullptr) return nullptr;
    block->size = size;
    block->regionSize = regionSize;
    block->previous = &largeBlocks;
    block->next = largeBlocks.next;
    largeBlocks.next->previous = block;
    largeBlocks.next = block;
    char* memory = reinterpret_cast<char*>(block) + kLargeOffset;
    poisonMemory(memory + size, regionSize - kLargeOffset - size);
    return memory;
  }

  void freeLarge(void* memory) {
    LargeBlock* block = reinterpret_cast<LargeBlock*>(static_cast<char*>(memory) - kLargeOffset);
    block->previous->next = block->next;
    block->next->previous = block->previous;
    giveRegion(block, block->regionSize);
  }

  // Every allocation but the common path's: a large block, cleared memory,
  // or a small one when the class's current page is full.
  KERNA_COLD void* allocOther(unsigned int size, bool zero) {
    void* memory;
    if (size <= kSmallLimit - kRedzone) {
      memory = allocSmallSlow(size);
    } else {
      if (size > kMaxBlockSize) return nullptr;
      memory = allocLarge(size);
    }
    if (memory != nullptr && zero) std::memset(memory, 0, size);
    return memory;
  }

  // What the heap holds, from the records of its pages and large blocks.
  KerHeapInfo measure() const {
    KerHeapInfo info{systemBytes, 0, 0};
    for (const Chunk* chunk = chunks; chunk != nullptr; chunk = chunk->next) {
      for (unsigned int i = 0; i < chunk->pagesTaken; ++i) {
        const Page& page = chunk->pages[i];
        info.blockBytes += static_cast<std::size_t>(page.used) * kSlotSizes[page.sizeClass];
        info.liveBlocks += page.used;
      }
    }
    for (const LargeBlock* block = largeBlocks.next; block != &largeBlocks; block = block->next) {
      info.blockBytes += block->size;
      ++info.liveBlocks;
    }
    return info;
  }

  void releaseAll() {
    for (LargeBlock* block = largeBlocks.next; block != &largeBlocks;) {
      LargeBlock* next = block->next;
      giveRegion(block, block->regionSize);
      block = next;
    }
    for (Chunk* chunk = chunks; chunk != nullptr;) {
      Chunk* next = chunk->next;
      giveRegion(chunk, kChunkSize);
      chunk = next;
    }
  }
};

XHeap* kerCreateHeap(unsigned int, unsigned int, const char*, unsigned int maximumSize) {
  // The heap object and its state share one malloc'd block.
  constexpr std::size_t stateOffset = roundUp(sizeof(XHeap), alignof(XHeap::State));
  void* memory = std::malloc(stateOffset + sizeof(XHeap::State));
  if (memory == nullptr) return nullptr;
  XHeap* heap = new (memory) XHeap();
  XHeap::State* state = new (static_cast<char*>(memory) + stateOffset) XHeap::State();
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
  *info = heap == nullptr ? KerHeapInfo{0, 0, 0} : heap->state->measure();
}

std::size_t kerGetSystemBytes() { return processSystemBytes; }

// The common path: a small block that needn't be cleared, from the current
// page of its class: a freed slot, else the next uncut one.
void* XHeap::alloc(unsigned int size, bool zero) {
  if (size <= kSmallLimit - kRedzone && !zero) {
    std::size_t sizeClass = classOf(size + kRedzone);
    std::size_t slotSize = kSlotSizes[sizeClass];
    Page* page = state->current[sizeClass];
    if (page->freeSlots != nullptr) return State::popSlot(page, size, slotSize);
    if (page->uncutLeft != 0) return State::cutSlot(page, size, slotSize);
  }
  return state->allocOther(size, zero);
}

// alloc's common path in a loop, for as long as the current page lasts;
// a full page goes through the slow path as in alloc, once per page.
unsigned int XHeap::allocBlocks(unsigned int size, unsigned int count, void** blocks) {
  unsigned int stored = 0;
  if (size > kSmallLimit - kRedzone) {
    while (stored < count && (blocks[stored] = alloc(size, false)) != nullptr) ++stored;
    return stored;
  }
  std::size_t sizeClass = classOf(size + kRedzone);
  std::size_t slotSize = kSlotSizes[sizeClass];
  while (stored < count) {
    Page* page = state->current[sizeClass];
    while (stored < count && page->freeSlots != nullptr) {
      blocks[stored++] = State::popSlot(page, size, slotSize);
    }
    if (page->uncutLeft != 0 && stored < count) {
      // A run of uncut slots, cut at once.
      unsigned int run = count - stored < page->uncutLeft ? count - stored : page->uncutLeft;
      char* slot = page->uncut;
      for (unsigned int i = 0; i < run; ++i, slot += slotSize) {
        unpoisonMemory(slot, size);
        blocks[stored + i] = slot;
      }
      page->uncut = slot;
      page->uncutLeft -= run;
      page->used += run;
      stored += run;
    }
    if (stored == count) break;
    void* block = state->allocSmallSlow(size);
    if (block == nullptr) break;
    blocks[stored++] = block;
  }
  return stored;
}

void XHeap::free(void* memory) {
  if (memory == nullptr) return;
  if (isLarge(memory)) {
    state->freeLarge(memory);
  } else {
    state->freeSmall(memory);
  }
}
