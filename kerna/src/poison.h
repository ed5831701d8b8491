// Marking heap memory for AddressSanitizer. In a sanitized build, memory the
// heap holds but has not handed out (free slots, the unused part of a slot,
// a redzone after each block) is poisoned, so that a stray access to it is
// reported; in any other build these are no-ops.
#ifndef KERNA_SRC_POISON_H
#define KERNA_SRC_POISON_H

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#define KERNA_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KERNA_ASAN 1
#endif
#endif

#if defined(KERNA_ASAN)
#include <sanitizer/asan_interface.h>

// Bytes kept poisoned after every small block, so that an overrun into the
// next slot is caught.
constexpr std::size_t kRedzone = 16;
inline void poisonMemory(const void* memory, std::size_t size) {
  ASAN_POISON_MEMORY_REGION(memory, size);
}
inline void unpoisonMemory(const void* memory, std::size_t size) {
  ASAN_UNPOISON_MEMORY_REGION(memory, size);
}
#else
constexpr std::size_t kRedzone = 0;
inline void poisonMemory(const void*, std::size_t) {}
inline void unpoisonMemory(const void*, std::size_t) {}
#endif

#endif
