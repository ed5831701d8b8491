// The one thing the heap takes from the system: chunks of kChunkSize bytes,
// each aligned to its own size, so that a block's chunk is found by masking
// its address. One implementation per system, in posix/ and win32/.
#ifndef KERNA_SRC_SYSTEM_MEMORY_H
#define KERNA_SRC_SYSTEM_MEMORY_H

#include <cstddef>

constexpr std::size_t kChunkSize = 64 * 1024;

// A readable, writable chunk of kChunkSize bytes whose address is a multiple
// of kChunkSize, or null when the system has none to give.
void* getChunk();
// Gives a chunk from getChunk back to the system.
void putChunk(void* chunk);

#endif
