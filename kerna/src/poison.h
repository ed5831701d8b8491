// The heap's dealings with the sanitizers, in one place. In a build with
// AddressSanitizer, memory the heap holds but has not handed out (free
// slots, the unused part of a slot, a redzone after each small block) is
// poisoned, so that a stray access to it is reported. With a leak checker,
// the heap's memory is registered as a root region: it comes from the
// system directly, where the checker would not look for pointers. In any
// other build these are no-ops.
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
#define KERNA_LSAN 1
#elif defined(__has_feature)
#if __has_feature(leak_sanitizer)
#define KERNA_LSAN 1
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

#if defined(KERNA_LSAN)
#include <sanitizer/lsan_interface.h>

inline void registerRoot(const void* region, std::size_t size) {
  __lsan_register_root_region(region, size);
}
inline void unregisterRoot(const void* region, std::size_t size) {
  __lsan_unregister_root_region(region, size);
}
#else
inline void registerRoot(const void*, std::size_t) {}
inline void unregisterRoot(const void*, std::size_t) {}
#endif

#endif
