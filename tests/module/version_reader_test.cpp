// VersionReader through the system's calls: version resources of files,
// other libraries' DllGetVersion, and mapping files.
#include "module/version_reader.h"

#include <gtest/gtest.h>
#include <kerna.h>

#include <cstring>

#include "module_version.h"
#include "pe_builder.h"
#include "tables/heap_faults.h"
#include "version_numbers.h"

namespace {

// The library stays loaded while this program runs. readDllVersion loads
// it and releases it again; were that to unload it, the private heap that
// its DllGetVersion created (which lasts as long as the process, and is
// known only to the library) would be lost to the leak checker. The
// pointer is volatile so that the compiler keeps it: a descriptor that
// nothing points to reads as leaked itself.
DllDesc* volatile keptLoaded = new DllDesc(SYNLIB_LIBRARY_FILE, true);

// readFileVersion over files made for the case: the fixed info wins when
// its major or minor is set, else the "FileVersion" text is scanned and
// the revision kept from the fixed info.
struct FileCase {
  const char* what;
  Bytes contents;
  bool result;
  Numbers numbers;
};

Bytes withBrokenSignature(Bytes block) {
  putDoubleWord(block, 40, 0x12345678);  // the fixed info follows the 40-byte head
  return block;
}

TEST(ReadFileVersion, TakesTheFixedInfoOrTheFileVersionText) {
  const FileCase cases[] = {
      {"fixed info 5.2.8.2 wins over the text",
       versionFile({{0x1409, versionBlock(5, 2, 8, 2, "9.9.9")}}).bytes,
       true,
       {5, 2, 8, 2}},
      {"fixed info with minor only",
       versionFile({{0x1409, versionBlock(0, 3, 0, 0, nullptr)}}).bytes,
       true,
       {0, 3, 0, 0}},
      {"fixed info 0.0.3.4 and text 7.1.9",
       versionFile({{0x1409, versionBlock(0, 0, 3, 4, "7.1.9")}}).bytes,
       true,
       {7, 1, 9, 4}},
      {"fixed info 0.0.3.4 and no text: false, numbers taken",
       versionFile({{0x1409, versionBlock(0, 0, 3, 4, nullptr)}}).bytes,
       false,
       {0, 0, 3, 4}},
      {"wrong signature: the text, revision 0",
       versionFile({{0x1409, withBrokenSignature(versionBlock(6, 6, 6, 6, "7.1.9"))}}).bytes,
       true,
       {7, 1, 9, 0}},
      {"text scanned as far as it matches",
       versionFile({{0x1409, versionBlock(0, 0, 0, 8, "3.x")}}).bytes,
       true,
       {3, 0, 0, 8}},
      {"no version resource",
       buildPe({SectionLayout{".rsrc", {{3, 1, 0x0409, Bytes(64, 7)}}, 0}}).bytes, false, kNone},
      {"no resources at all", buildPe({SectionLayout{".text", {}, 0}}).bytes, false, kNone},
      {"not an executable", Bytes{'p', 'l', 'a', 'i', 'n', '\n'}, false, kNone},
  };
  for (const FileCase& c : cases) {
    TempFile file(c.contents);
    VersionReader reader;
    EXPECT_EQ(reader.readFileVersion(file.path()), c.result) << c.what;
    EXPECT_EQ(numbersOf(reader), c.numbers) << c.what;
  }
}

TEST(ReadFileVersion, ReadsTheLibrarysOwnFile) {
  VersionReader reader;
  EXPECT_TRUE(reader.readFileVersion(SYNLIB_LIBRARY_FILE));
  EXPECT_EQ(numbersOf(reader), kLibraryVersion);
}

TEST(ReadFileVersion, AMissingFileGivesFalseAndHoldsNoBlock) {
  VersionReader reader;
  EXPECT_FALSE(reader.readFileVersion("no-such-file.dll"));
  EXPECT_EQ(reader.versionData, nullptr);
  EXPECT_EQ(numbersOf(reader), kNone);
}

TEST(ReadFileVersion, AnExhaustedHeapGivesFalseAndTheBlockGoesWithTheReader) {
  const unsigned long before = gramLiveAllocations();
  {
    VersionReader reader;
    gramFailAt(1, false);
    EXPECT_FALSE(reader.readFileVersion(SYNLIB_LIBRARY_FILE));
    gramFailAt(0, false);
    EXPECT_EQ(numbersOf(reader), kNone);
  }
  {
    VersionReader reader;
    EXPECT_TRUE(reader.readFileVersion(SYNLIB_LIBRARY_FILE));
    EXPECT_NE(reader.versionData, nullptr);
    EXPECT_EQ(gramLiveAllocations(), before + 1);
  }
  EXPECT_EQ(gramLiveAllocations(), before);
}

// readDllVersion asks the library's own DllGetVersion; the revision comes
// back in dwPlatformID.
TEST(ReadDllVersion, AsksTheLibrarysDllGetVersion) {
  VersionReader reader;
  EXPECT_TRUE(reader.readDllVersion(SYNLIB_LIBRARY_FILE));
  EXPECT_EQ(numbersOf(reader), kLibraryVersion);
}

TEST(ReadDllVersion, FalseLeavesTheNumbersUnchanged) {
  for (const char* name : {SYNLIB_NEGATIVE_VERSION_FILE, SYNLIB_KERNA_FILE, "no-such-library"}) {
    VersionReader reader;
    reader.major = 1;
    reader.minor = 2;
    reader.build = 3;
    reader.revision = 4;
    EXPECT_FALSE(reader.readDllVersion(name)) << name;
    EXPECT_EQ(numbersOf(reader), (Numbers{1, 2, 3, 4})) << name;
  }
}

TEST(ReadVersion, FallsBackToTheFileWhenTheLibraryDoesNotAnswer) {
  VersionReader fromLibrary;
  EXPECT_TRUE(fromLibrary.readVersion(SYNLIB_LIBRARY_FILE));
  EXPECT_EQ(numbersOf(fromLibrary), kLibraryVersion);

  TempFile file(versionFile({{0x1409, versionBlock(4, 3, 2, 1, nullptr)}}).bytes);
  VersionReader fromFile;
  EXPECT_TRUE(fromFile.readVersion(file.path()));
  EXPECT_EQ(numbersOf(fromFile), (Numbers{4, 3, 2, 1}));

  VersionReader neither;  // refuses, and carries no version resource
  EXPECT_FALSE(neither.readVersion(SYNLIB_NEGATIVE_VERSION_FILE));
  EXPECT_EQ(numbersOf(neither), kNone);
}

TEST(MapFile, UnmapWithNothingMappedIsFalse) {
  VersionReader reader;
  EXPECT_FALSE(reader.unmapFile());
  EXPECT_FALSE(reader.readMappedVersion());
}

TEST(MapFile, AFileThatCannotBeMappedLeavesNothingHeld) {
  TempFile empty(Bytes{});
  for (const char* name : {"no-such-file.dll", empty.path()}) {
    const unsigned long before = gramLiveAllocations();
    VersionReader reader;
    EXPECT_FALSE(reader.mapFile(name)) << name;
    EXPECT_EQ(reader.view, nullptr);
    EXPECT_EQ(reader.fileHandle, nullptr);
    EXPECT_EQ(reader.mappingHandle, nullptr);
    EXPECT_FALSE(reader.unmapFile());
    EXPECT_EQ(gramLiveAllocations(), before) << name;
  }
}

TEST(MapFile, MapsTheWholeFileOnceAndUnmapsOnce) {
  const Bytes contents = versionFile({{0x1409, versionBlock(1, 2, 3, 4, nullptr)}}).bytes;
  TempFile file(contents);
  const unsigned long before = gramLiveAllocations();
  VersionReader reader;
  ASSERT_TRUE(reader.mapFile(file.path()));
  ASSERT_NE(reader.view, nullptr);
  EXPECT_EQ(std::memcmp(reader.view, contents.data(), contents.size()), 0);
  EXPECT_FALSE(reader.mapFile(file.path()));  // one mapping at a time; the first stays
  EXPECT_TRUE(reader.readMappedVersion());
  EXPECT_EQ(numbersOf(reader), (Numbers{1, 2, 3, 4}));
  EXPECT_TRUE(reader.unmapFile());
  EXPECT_EQ(reader.view, nullptr);
  EXPECT_FALSE(reader.unmapFile());
  EXPECT_FALSE(reader.readMappedVersion());
  EXPECT_EQ(gramLiveAllocations(), before);
}

// The Windows DLL as stored on disk; on other systems the one the Windows
// build left beside this one, when there is one.
TEST(MapFile, ReadsTheWindowsDllsVersionFromLanguage1409) {
  VersionReader reader;
  if (!reader.mapFile(SYNLIB_WINDOWS_DLL)) GTEST_SKIP() << "no " << SYNLIB_WINDOWS_DLL;
  EXPECT_TRUE(reader.readMappedVersion());
  EXPECT_EQ(numbersOf(reader), kLibraryVersion);
  EXPECT_TRUE(reader.unmapFile());
}

}  // namespace
