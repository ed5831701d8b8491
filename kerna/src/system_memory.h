// The one thing the heap takes from the system: regions of memory whose
// address is a multiple of kChunkSize, so that the start of the region that
// holds a block is found by masking the block's address. One implementation
// per system, in posix/ and win32/.
#ifndef KERNA_SRC_SYSTEM_MEMORY_H
#define KERNA_SRC_SYSTEM_MEMORY_H

#include <cstddef>

constexpr std::size_t kChunkSize = 64 * 1024;

// A readable, writable, zero-filled region of `size` bytes (not 0) whose
// address is a multiple of kChunkSize, or null when the system has none to
// give.
void* getRegion(std::size_t size);
// Gives a region from getRegion, with the same size, back to the system.
void putRegion(void* region, std::size_t size);

#endif
