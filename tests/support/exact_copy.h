// Bytes in a heap block of exactly their length, so that a read past the
// end is caught by the sanitizers.
#ifndef SYNLIB_TESTS_SUPPORT_EXACT_COPY_H
#define SYNLIB_TESTS_SUPPORT_EXACT_COPY_H

#include <cstddef>
#include <cstring>
#include <memory>
#include <vector>

namespace test_support {

// The first `length` bytes of `bytes` in a block of exactly that length;
// for 0, a block of its own of which nothing may be read.
inline std::unique_ptr<unsigned char[]> exactCopy(const std::vector<unsigned char>& bytes,
                                                  std::size_t length) {
  std::unique_ptr<unsigned char[]> copy(new unsigned char[length]);
  if (length != 0) std::memcpy(copy.get(), bytes.data(), length);
  return copy;
}

// All of `bytes` in a block of exactly their length.
inline std::unique_ptr<unsigned char[]> exactCopy(const std::vector<unsigned char>& bytes) {
  return exactCopy(bytes, bytes.size());
}

}  // namespace test_support

#endif
