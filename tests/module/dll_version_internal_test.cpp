// DllGetVersion's paths, with the query for the library's file name
// replaced: the built-in numbers when no name can be had, the numbers of
// whatever file the name gives otherwise.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "module/dll_version.h"
#include "module/identity.h"
#include "module_version.h"
#include "pe_builder.h"
#include "synlib/version.h"
#include "tables/heap_faults.h"

namespace {

// What the replacement answers, and what it was asked.
std::string givenName;
// While this is false the replacement answers 0, whatever givenName holds.
bool answerName = false;
ModuleHandle askedModule = nullptr;
std::uint32_t askedSize = 0;

// Follows the contract of the real query: the name is copied with its terminator, and the length
// returned leaves the terminator out. A name that doesn't fit gives 0, so with a size of 261 the
// longest name answered has 260 characters.
std::uint32_t fakeFileName(ModuleHandle module, char* fileName, std::uint32_t size) {
  // Recorded ahead of the refusal below, so a test can see the arguments even when no name is
  // given.
  askedModule = module;
  askedSize = size;
  if (!answerName || givenName.size() + 1 > size) return 0;
  std::memcpy(fileName, givenName.c_str(), givenName.size() + 1);
  return static_cast<std::uint32_t>(givenName.size());
}

// Swaps the global query pointer for the replacement around each test. givenName and answerName
// are not reset here, so a test has to set what it relies on before it calls ask.
class DllGetVersionPaths : public ::testing::Test {
 protected:
  void SetUp() override {
    saved = moduleFileNameQuery;
    moduleFileNameQuery = fakeFileName;
    askedModule = nullptr;
    askedSize = 0;
  }
  // The pointer outlives the fixture; without this, later tests in the program would get the
  // replacement.
  void TearDown() override { moduleFileNameQuery = saved; }

  // DllGetVersion on a 20-byte structure: its result and the four numbers.
  struct Answer {
    int result;
    unsigned int numbers[4];
  };
  static Answer ask() {
    // 20 is the size of the five 4-byte fields. The others start at 0xEE, so a number that
    // DllGetVersion left unwritten would not pass for a zero.
    SynlibVersionInfo info = {20, 0xEE, 0xEE, 0xEE, 0xEE};
    Answer answer;
    answer.result = DllGetVersion(&info);
    answer.numbers[0] = info.dwMajorVersion;
    answer.numbers[1] = info.dwMinorVersion;
    answer.numbers[2] = info.dwBuildNumber;
    // The fourth number, the revision, travels in dwPlatformID.
    answer.numbers[3] = info.dwPlatformID;
    return answer;
  }

  ModuleFileNameQuery saved = nullptr;
};

void expectNumbers(const unsigned int (&numbers)[4], unsigned a, unsigned b, unsigned c,
                   unsigned d) {
  EXPECT_EQ(numbers[0], a);
  EXPECT_EQ(numbers[1], b);
  EXPECT_EQ(numbers[2], c);
  EXPECT_EQ(numbers[3], d);
}

TEST_F(DllGetVersionPaths, AsksForTheStoredInstanceWithRoomFor261Characters) {
  answerName = false;
  ask();
  // The module asked about must be the stored instance; a null handle would name the running
  // program instead.
  EXPECT_EQ(askedModule, moduleIdentity.instance);
  EXPECT_EQ(askedSize, 261u);
}

TEST_F(DllGetVersionPaths, NoFileNameGivesTheBuiltInNumbers) {
  answerName = false;
  const Answer answer = ask();
  EXPECT_EQ(answer.result, 0);
  expectNumbers(answer.numbers, SYNLIB_VERSION_MAJOR, SYNLIB_VERSION_MINOR, SYNLIB_VERSION_BUILD,
                SYNLIB_VERSION_REVISION);
}

TEST_F(DllGetVersionPaths, ReportsTheNumbersOfTheNamedFile) {
  // The block's fixed numbers are 0, 0, 3, 4 and its text is 7.1.9. The expected 7, 1, 9, 4 takes
  // three numbers from the text and keeps the fixed 4, for which the text has no counterpart.
  const PeFile image = versionFile({{0x1409, versionBlock(0, 0, 3, 4, "7.1.9")}});
  TempFile file(image.bytes);
  givenName = file.path();
  answerName = true;
  const Answer answer = ask();
  EXPECT_EQ(answer.result, 0);
  expectNumbers(answer.numbers, 7, 1, 9, 4);
}

// A resource that can't be read still answers 0, with the reader's
// numbers: none read, all zero.
TEST_F(DllGetVersionPaths, AFileWithoutVersionResourceGivesZeros) {
  // The only resource has type 3, so the walk finds no type 16, the version type.
  const PeFile image = buildPe({SectionLayout{".rsrc", {{3, 1, 0x0409, Bytes(40, 1)}}, 0}});
  TempFile file(image.bytes);
  for (const std::string& name : {std::string(file.path()), std::string("no-such-file.dll")}) {
    givenName = name;
    answerName = true;
    const Answer answer = ask();
    EXPECT_EQ(answer.result, 0) << name;
    expectNumbers(answer.numbers, 0, 0, 0, 0);
  }
}

TEST_F(DllGetVersionPaths, AnExhaustedHeapGivesZerosAndLeaksNothing) {
  // This file has known, nonzero version numbers, as the second call shows, so zeros can only come
  // from the failing heap.
  givenName = SYNLIB_LIBRARY_FILE;
  answerName = true;
  const unsigned long before = gramLiveAllocations();
  gramFailAt(1, true);
  const Answer answer = ask();
  // Switched off straight after the call, so that the failure can't reach what follows.
  gramFailAt(0, false);
  EXPECT_EQ(answer.result, 0);
  expectNumbers(answer.numbers, 0, 0, 0, 0);
  EXPECT_EQ(gramLiveAllocations(), before);

  // The same file is read again to show that the failure left no state behind.
  const Answer healthy = ask();
  expectNumbers(healthy.numbers, SYNLIB_VERSION_MAJOR, SYNLIB_VERSION_MINOR, SYNLIB_VERSION_BUILD,
                SYNLIB_VERSION_REVISION);
  EXPECT_EQ(gramLiveAllocations(), before);
}

// The name query itself: null names the program.
TEST(ModuleFileName, NullNamesTheProgram) {
  char name[kModuleFileNameChars];
  const std::uint32_t length = getModulePath(nullptr, name, kModuleFileNameChars);
  ASSERT_GT(length, 0u);
  ASSERT_LT(length, kModuleFileNameChars);
  EXPECT_EQ(std::strlen(name), length);
  const std::string path(name);
  EXPECT_NE(path.find("module_identity_test"), std::string::npos) << path;
  // With no room even for a terminator the answer is 0.
  EXPECT_EQ(getModulePath(nullptr, name, 0), 0u);
}

}  // namespace
