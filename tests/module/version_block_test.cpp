// The library's version block: the writer's bytes, the block the library's
// file carries (an ELF section, or the DLL's resource) and what windres
// makes of the resource script must be the same bytes.
#include "module/version_block.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/system.h"

namespace {

using Bytes = std::vector<unsigned char>;

constexpr VersionBlockWriter<2048> kLibraryBlock = writeLibraryVersionBlock<2048>();

Bytes libraryBlock() {
  return Bytes(kLibraryBlock.bytes, kLibraryBlock.bytes + kLibraryBlock.size);
}

std::uint32_t word(const Bytes& bytes, std::size_t at) {
  return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8;
}
std::uint32_t doubleWord(const Bytes& bytes, std::size_t at) {
  return word(bytes, at) | word(bytes, at + 2) << 16;
}

// The data of the first resource of type 16 in a .res file: entries of
// DataSize, HeaderSize, type, name, ..., each padded to four bytes.
bool findVersionResource(const Bytes& res, Bytes* data) {
  std::size_t at = 0;
  while (at + 12 <= res.size()) {
    const std::uint32_t dataSize = doubleWord(res, at);
    const std::uint32_t headerSize = doubleWord(res, at + 4);
    if (headerSize < 12 || at + headerSize + dataSize > res.size()) return false;
    if (word(res, at + 8) == 0xFFFF && word(res, at + 10) == 16) {
      data->assign(res.begin() + static_cast<std::ptrdiff_t>(at + headerSize),
                   res.begin() + static_cast<std::ptrdiff_t>(at + headerSize + dataSize));
      return true;
    }
    at += (headerSize + dataSize + 3) / 4 * 4;
  }
  return false;
}

TEST(VersionBlock, WriterDescribesTheLibrary) {
  ASSERT_FALSE(kLibraryBlock.overflow);
  const Bytes block = libraryBlock();
  EXPECT_EQ(word(block, 0), block.size());  // wLength covers the whole block
  EXPECT_EQ(word(block, 2), kFixedInfoSize);
  EXPECT_EQ(doubleWord(block, 40), kFixedInfoSignature);
  EXPECT_EQ(doubleWord(block, 48), versionHigh(SYNLIB_VERSION_MAJOR, SYNLIB_VERSION_MINOR));
  EXPECT_EQ(doubleWord(block, 52), versionLow(SYNLIB_VERSION_BUILD, SYNLIB_VERSION_REVISION));
}

// As the system reads the library's file: the same bytes, and the values
// the queries give out of them.
TEST(VersionBlock, TheLibrarysFileCarriesTheWritersBytes) {
  const std::uint32_t size = getVersionBlockSize(SYNLIB_LIBRARY_FILE);
  ASSERT_GE(size, kLibraryBlock.size);
  Bytes buffer(size);
  ASSERT_TRUE(readVersionBlock(SYNLIB_LIBRARY_FILE, size, buffer.data()));
  EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + word(buffer, 0)), libraryBlock());

  FixedVersion fixed = {};
  ASSERT_TRUE(queryFixedVersion(buffer.data(), &fixed));
  EXPECT_EQ(fixed.signature, kFixedInfoSignature);
  EXPECT_EQ(fixed.fileVersionMS, versionHigh(SYNLIB_VERSION_MAJOR, SYNLIB_VERSION_MINOR));
  EXPECT_EQ(fixed.fileVersionLS, versionLow(SYNLIB_VERSION_BUILD, SYNLIB_VERSION_REVISION));
  struct Text {
    const char* query;
    const char* value;
  };
  const Text texts[] = {
      {"\\StringFileInfo\\040904E4\\FileVersion", SYNLIB_VERSION_TEXT},
      {"\\StringFileInfo\\040904E4\\ProductVersion", SYNLIB_VERSION_TEXT},
      {"\\StringFileInfo\\040904E4\\InternalName", "SYNLIB"},
      {"\\StringFileInfo\\040904E4\\OriginalFilename", "SYNLIB.DLL"},
      {"\\StringFileInfo\\040904E4\\ProductName", "ZELT"},
      {"\\StringFileInfo\\040904E4\\Build Type", SYNLIB_BUILD_TYPE},
  };
  for (const Text& text : texts) {
    const char* value = queryVersionText(buffer.data(), text.query);
    ASSERT_NE(value, nullptr) << text.query;
    EXPECT_STREQ(value, text.value) << text.query;
  }
  EXPECT_EQ(queryVersionText(buffer.data(), "\\StringFileInfo\\040904E4\\NoSuchKey"), nullptr);
}

TEST(VersionBlock, WindresMakesTheSameBytesOfTheResourceScript) {
  const std::string resFile = SYNLIB_VERSION_RES;
  if (resFile.empty()) GTEST_SKIP() << "no MinGW windres at hand";
  std::ifstream in(resFile, std::ios::binary);
  ASSERT_TRUE(in) << resFile;
  const Bytes res((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Bytes fromWindres;
  ASSERT_TRUE(findVersionResource(res, &fromWindres));
  EXPECT_EQ(fromWindres, libraryBlock());
}

}  // namespace
