// Regions from VirtualAlloc, whose allocation granularity (64 KiB) already
// aligns every region to a chunk.
#include "system_memory.h"

#include <windows.h>

#include <cstdint>

namespace {

void* reserveAndCommit(void* address, std::size_t size) {
  return VirtualAlloc(address, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

bool isAligned(const void* memory) {
  return reinterpret_cast<std::uintptr_t>(memory) % kChunkSize == 0;
}

}  // namespace

void* getRegion(std::size_t size) {
  void* memory = reserveAndCommit(nullptr, size);
  if (memory == nullptr || isAligned(memory)) return memory;
  VirtualFree(memory, 0, MEM_RELEASE);

  // A system with a finer granularity: find an aligned address inside a
  // wider reservation, release it and take that address. Another thread
  // may take it in between, hence the few attempts.
  if (size > SIZE_MAX - kChunkSize) return nullptr;
  for (int attempt = 0; attempt < 4; ++attempt) {
    void* wide = VirtualAlloc(nullptr, size + kChunkSize, MEM_RESERVE, PAGE_NOACCESS);
    if (wide == nullptr) return nullptr;
    std::uintptr_t start = reinterpret_cast<std::uintptr_t>(wide);
    std::uintptr_t aligned = (start + kChunkSize - 1) / kChunkSize * kChunkSize;
    VirtualFree(wide, 0, MEM_RELEASE);
    memory = reserveAndCommit(reinterpret_cast<void*>(aligned), size);
    if (memory != nullptr) return memory;
  }
  return nullptr;
}

void putRegion(void* region, std::size_t) { VirtualFree(region, 0, MEM_RELEASE); }
