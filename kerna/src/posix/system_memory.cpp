// Chunks from anonymous private mappings.
#include "system_memory.h"

#include <sys/mman.h>

#include <cstdint>

namespace {

void* mapMemory(std::size_t size) {
  void* memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return memory == MAP_FAILED ? nullptr : memory;
}

bool isAligned(const void* memory) {
  return reinterpret_cast<std::uintptr_t>(memory) % kChunkSize == 0;
}

}  // namespace

void* getChunk() {
  // The system tends to place a new mapping right below the last one, so
  // after the first chunk an exact mapping is usually aligned already.
  void* memory = mapMemory(kChunkSize);
  if (memory == nullptr) return nullptr;
  if (isAligned(memory)) return memory;
  munmap(memory, kChunkSize);

  // Otherwise map twice the size and give back what lies outside the
  // aligned chunk within it.
  char* wide = static_cast<char*>(mapMemory(2 * kChunkSize));
  if (wide == nullptr) return nullptr;
  std::uintptr_t start = reinterpret_cast<std::uintptr_t>(wide);
  std::size_t head = (kChunkSize - start % kChunkSize) % kChunkSize;
  if (head != 0) munmap(wide, head);
  std::size_t tail = kChunkSize - head;
  if (tail != 0) munmap(wide + head + kChunkSize, tail);
  return wide + head;
}

void putChunk(void* chunk) { munmap(chunk, kChunkSize); }
