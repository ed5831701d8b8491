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

#include "system.h"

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

// Through the system's calls on the library's file: the same bytes, and the
// values the calls give out of them.
TEST(VersionBlock, TheLibrarysFileCarriesTheWritersBytes) {
  DWORD unused = 0;
  const DWORD size = GetFileVersionInfoSizeA(SYNLIB_LIBRARY_FILE, &unused);
  ASSERT_GE(size, kLibraryBlock.size);
  Bytes buffer(size);
  ASSERT_NE(GetFileVersionInfoA(SYNLIB_LIBRARY_FILE, 0, size, buffer.data()), 0);
  buffer.resize(word(buffer, 0));
  EXPECT_EQ(buffer, libraryBlock());

  Bytes full(size);
  GetFileVersionInfoA(SYNLIB_LIBRARY_FILE, 0, size, full.data());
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
    void* value = nullptr;
    UINT length = 0;
    ASSERT_NE(VerQueryValueA(full.data(), text.query, &value, &length), 0) << text.query;
    EXPECT_STREQ(static_cast<const char*>(value), text.value) << text.query;
  }
  void* value = nullptr;
  UINT length = 0;
  ASSERT_NE(VerQueryValueA(full.data(), "\\VarFileInfo\\Translation", &value, &length), 0);
  ASSERT_EQ(length, 4u);
  const unsigned char* pair = static_cast<const unsigned char*>(value);
  EXPECT_EQ(pair[0] | pair[1] << 8, 0x0409);
  EXPECT_EQ(pair[2] | pair[3] << 8, 1252);
  EXPECT_EQ(VerQueryValueA(full.data(), "\\StringFileInfo\\040904E4\\NoSuchKey", &value, &length),
            0);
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
