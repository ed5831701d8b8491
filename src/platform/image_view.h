// A read-only window on bytes of known length, for walking files whose
// offsets and counts can't be trusted. Every read names an offset and a
// length and answers false when any byte of it lies outside the window, so
// a walk that goes through the view alone never reads outside it. Offsets
// are 64-bit, so that a 32-bit offset plus a 32-bit length never wraps.
// Also the one decoder of little-endian numbers that every reader of
// outside bytes in synlib uses. Internal to synlib.
#ifndef SYNLIB_SRC_PLATFORM_IMAGE_VIEW_H
#define SYNLIB_SRC_PLATFORM_IMAGE_VIEW_H

#include <cstdint>

// The little-endian number of `count` bytes (at most 4) at `at`.
inline std::uint32_t readLittleEndian(const unsigned char* at, unsigned count) {
  std::uint32_t result = 0;
  for (unsigned i = count; i-- > 0;) result = (result << 8) | at[i];
  return result;
}

class ImageView {
 public:
  ImageView(const void* base, std::uint64_t size)
      : base(static_cast<const unsigned char*>(base)), length(base == nullptr ? 0 : size) {}

  std::uint64_t size() const { return length; }

  // Whether bytes [offset, offset + count) lie inside the view.
  bool contains(std::uint64_t offset, std::uint64_t count) const {
    return offset <= length && count <= length - offset;
  }

  // The first byte at `offset`; only for ranges that `contains` accepted.
  const unsigned char* at(std::uint64_t offset) const { return base + offset; }

  // Little-endian reads; false (and `value` untouched) outside the view.
  bool readWord(std::uint64_t offset, std::uint32_t* value) const { return read(offset, 2, value); }
  bool readDoubleWord(std::uint64_t offset, std::uint32_t* value) const {
    return read(offset, 4, value);
  }
  bool readQuadWord(std::uint64_t offset, std::uint64_t* value) const {
    std::uint32_t low = 0;
    std::uint32_t high = 0;
    if (!read(offset, 4, &low) || !read(offset + 4, 4, &high)) return false;
    *value = (std::uint64_t{high} << 32) | low;
    return true;
  }

  // Whether the `count` bytes at `offset` equal those of `expected`.
  bool matches(std::uint64_t offset, const char* expected, unsigned count) const {
    if (!contains(offset, count)) return false;
    for (unsigned i = 0; i < count; ++i) {
      if (base[offset + i] != static_cast<unsigned char>(expected[i])) return false;
    }
    return true;
  }

  // The part [offset, offset + count) of this view, cut to its end; empty
  // when `offset` lies beyond it.
  ImageView part(std::uint64_t offset, std::uint64_t count) const {
    if (offset > length) return ImageView(nullptr, 0);
    std::uint64_t rest = length - offset;
    return ImageView(base + offset, count < rest ? count : rest);
  }

 private:
  bool read(std::uint64_t offset, unsigned count, std::uint32_t* value) const {
    if (!contains(offset, count)) return false;
    *value = readLittleEndian(base + offset, count);
    return true;
  }

  const unsigned char* base;
  std::uint64_t length;
};

#endif
