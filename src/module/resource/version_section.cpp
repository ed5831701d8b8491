// The library's version block in its own ELF section, ".rsrc_version",
// where readVersionBlock finds it: the bytes that the Windows build
// carries as its version resource, made here by the compiler.
#include "module/version_block.h"

namespace {

constexpr unsigned kRoom = 2048;
constexpr VersionBlockWriter<kRoom> kWritten = writeLibraryVersionBlock<kRoom>();
static_assert(!kWritten.overflow, "the version block outgrew its room");

struct ExactBlock {
  unsigned char bytes[kWritten.size];
};

constexpr ExactBlock copyBlock() {
  ExactBlock block{};
  for (unsigned i = 0; i < kWritten.size; ++i) block.bytes[i] = kWritten.bytes[i];
  return block;
}

// Kept although nothing in the program refers to it.
[[gnu::used,
  gnu::section(".rsrc_version")]] alignas(4) const ExactBlock libraryVersionBlock = copyBlock();

}  // namespace
