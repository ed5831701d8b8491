// The digest that ties FILE.tokens to the compiled file it was written
// with: SHA-256 of the compiled file's bytes, as 64 lowercase hexadecimal
// digits. A reader recomputes it over the compiled file it loaded and
// refuses the pair when the two differ.
#ifndef SYNLIB_PARSER_DIGEST_H
#define SYNLIB_PARSER_DIGEST_H

#include <cstddef>
#include <string>

namespace synlib {

constexpr std::size_t kDigestHexLength = 64;

// SHA-256 of the `size` bytes at `data` in hexadecimal (lowercase).
std::string digestOf(const void* data, std::size_t size);

}  // namespace synlib

#endif
