// The digest that ties FILE.tokens to the compiled file it was written
// with: SHA-256 of the compiled file's bytes, as 64 lowercase hexadecimal
// digits. A reader recomputes it over the compiled file it loaded and
// refuses the pair when the two differ.
#ifndef SYNLIB_PARSER_DIGEST_H
#define SYNLIB_PARSER_DIGEST_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace synlib {

constexpr std::size_t kDigestHexLength = 64;

// SHA-256 of the `size` bytes at `data` in hexadecimal (lowercase), with
// the fastest block function this processor runs.
std::string digestOf(const void* data, std::size_t size);

// Mixes `count` consecutive 64-byte blocks at `blocks` into `state`.
using DigestBlocks = void (*)(std::uint32_t state[8], const unsigned char* blocks,
                              std::size_t count);

// The block function in plain C++, which runs everywhere.
DigestBlocks portableDigestBlocks();
// The block function on the processor's SHA instructions; null where the
// processor (or the build's target) has none.
DigestBlocks acceleratedDigestBlocks();
// digestOf through the block function `blocks`: every one gives the same text.
std::string digestWith(DigestBlocks blocks, const void* data, std::size_t size);

}  // namespace synlib

#endif
