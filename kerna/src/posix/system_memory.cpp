// Regions from anonymous private mappings.
#include "system_memory.h"

#include <sys/mman.h>

#include <cstdint>

namespace {

char* mapMemory(std::size_t size) {
  void* memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return memory == MAP_FAILED ? nullptr : static_cast<char*>(memory);
}

std::size_t misalignmentOf(const char* memory) {
  return reinterpret_cast<std::uintptr_t>(memory) % kChunkSize;
}

}  // namespace

void* getRegion(std::size_t size) {
  // The system tends to place a new mapping right below the last one, so
  // after the first region an exact mapping is often aligned already.
  char* memory = mapMemory(size);
  if (memory == nullptr) return nullptr;
  if (misalignmentOf(memory) == 0) return memory;
  munmap(memory, size);

  // Otherwise map kChunkSize more and give back what lies outside the
  // aligned region within it.
  if (size > SIZE_MAX - kChunkSize) return nullptr;
  char* wide = mapMemory(size + kChunkSize);
  if (wide == nullptr) return nullptr;
  std::size_t head = (kChunkSize - misalignmentOf(wide)) % kChunkSize;
  // head is less than kChunkSize, so there is always a tail to give back.
  if (head != 0) munmap(wide, head);
  munmap(wide + head + size, kChunkSize - head);
  return wide + head;
}

void putRegion(void* region, std::size_t size) { munmap(region, size); }
