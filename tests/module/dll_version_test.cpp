// DllGetVersion as callers reach it: looked up by name in the loaded
// library, and the identification text in the library's file.
#include <gtest/gtest.h>
#include <kerna.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>

#include "module_version.h"
#include "synlib/version.h"

namespace {

constexpr unsigned char kPattern = 0xA5;

// The library stays loaded while this program runs: each test's descriptor
// loads and releases it, and were the last release to unload it, the
// private heap that its DllGetVersion created (which lasts as long as the
// process, and is known only to the library) would be lost to the leak
// checker. Volatile, so that the compiler keeps the pointer.
DllDesc* volatile keptLoaded = new DllDesc(SYNLIB_LIBRARY_FILE, true);

// The library's own DllGetVersion, found the way callers find it (a
// function of that name is also exported by system libraries).
class DllGetVersionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(library.isLoaded()) << SYNLIB_LIBRARY_FILE;
    getVersion =
        reinterpret_cast<SynlibGetVersionProc>(library.library->getMethod("DllGetVersion", true));
    ASSERT_NE(getVersion, nullptr);
  }

  DllDesc library{SYNLIB_LIBRARY_FILE, true};
  SynlibGetVersionProc getVersion = nullptr;
};

// A structure of `size` bytes (at least 20) filled with a pattern, cbSize
// set to `cbSize`.
struct Buffer {
  explicit Buffer(unsigned int cbSize) {
    std::memset(bytes, kPattern, sizeof bytes);
    std::memcpy(bytes, &cbSize, sizeof cbSize);
  }
  SynlibVersionInfo* info() { return reinterpret_cast<SynlibVersionInfo*>(bytes); }
  unsigned int field(unsigned index) const {
    unsigned int value;
    std::memcpy(&value, bytes + 4 * index, sizeof value);
    return value;
  }
  alignas(4) unsigned char bytes[32];
};

TEST_F(DllGetVersionTest, RefusesANullPointer) { EXPECT_EQ(getVersion(nullptr), -1); }

TEST_F(DllGetVersionTest, RefusesASizeBelowTwentyAndWritesNothing) {
  for (unsigned int cbSize : {0u, 1u, 19u}) {
    Buffer buffer(cbSize);
    const Buffer before = buffer;
    EXPECT_EQ(getVersion(buffer.info()), -1) << cbSize;
    EXPECT_EQ(std::memcmp(buffer.bytes, before.bytes, sizeof buffer.bytes), 0) << cbSize;
  }
}

// cbSize is compared unsigned: sizes with the high bit set are large.
TEST_F(DllGetVersionTest, AnswersTheVersionAndTouchesOnlyTheFourNumbers) {
  for (unsigned int cbSize : {20u, 32u, 0x80000000u, 0xFFFFFFFFu}) {
    Buffer buffer(cbSize);
    const Buffer before = buffer;
    ASSERT_EQ(getVersion(buffer.info()), 0) << cbSize;
    EXPECT_EQ(buffer.field(0), cbSize);
    EXPECT_EQ(buffer.field(1), unsigned{SYNLIB_VERSION_MAJOR});
    EXPECT_EQ(buffer.field(2), unsigned{SYNLIB_VERSION_MINOR});
    EXPECT_EQ(buffer.field(3), unsigned{SYNLIB_VERSION_BUILD});
    EXPECT_EQ(buffer.field(4), unsigned{SYNLIB_VERSION_REVISION});  // dwPlatformID
    EXPECT_EQ(std::memcmp(buffer.bytes + 20, before.bytes + 20, 12), 0) << cbSize;
  }
}

TEST_F(DllGetVersionTest, InternalsAreNotExported) {
  for (const char* name :
       {"DllMain", "_ZN13VersionReader15readFileVersionEPKc",
        "_ZN13VersionReader17readMappedVersionEv", "moduleIdentity", "identificationText"}) {
    EXPECT_EQ(library.library->getMethod(name, true), nullptr) << name;
  }
}

// "@(#)ZELT Ansi on Windows, synlib <version> Mmm d yyyy hh:mm:ss" stands
// in the library's file, once.
TEST(IdentificationText, StandsInTheLibraryFile) {
  std::ifstream in(SYNLIB_LIBRARY_FILE, std::ios::binary);
  ASSERT_TRUE(in) << SYNLIB_LIBRARY_FILE;
  const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string head = "@(#)ZELT Ansi on Windows, synlib " SYNLIB_VERSION_TEXT " ";
  const std::size_t at = file.find(head);
  ASSERT_NE(at, std::string::npos);
  const std::string text = file.substr(at, file.find('\0', at) - at);
  const std::regex form(
      "@\\(#\\)ZELT Ansi on Windows, synlib [0-9]+\\.[0-9]+\\.[0-9]+\\.[0-9]+ "
      "(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) [1-9][0-9]? [0-9]{4} "
      "[0-2][0-9]:[0-5][0-9]:[0-6][0-9]");
  EXPECT_TRUE(std::regex_match(text, form)) << text;
  // Stripped of debug information, the file holds the text once.
  const std::size_t again = file.find("@(#)", at + 1);
  if (again != std::string::npos) {
    EXPECT_EQ(file.compare(again, text.size() + 1, text.c_str(), text.size() + 1), 0);
  }
}

}  // namespace
