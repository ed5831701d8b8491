// writeRules when the file system or the heap lets it down: it answers 1,
// and the file that stood at the path, if any, is left as it was, with no
// temporary file left beside it.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "grammar_support.h"
#include "platform/file.h"
#include "support/alloc_sweep.h"
#include "synlib.h"

namespace {

using grammar_test::Bytes;
using grammar_test::readFile;
using grammar_test::TempFolder;
using grammar_test::writeFile;

// Puts the system's file operations back whatever a test swapped in.
struct FileMethodsGuard {
  ~FileMethodsGuard() { fileMethods = kSystemFileMethods; }
};

// Fault controls read by the stand-ins below.
int failingWrite = 0;  // fail the nth write from the start of the test; 0: none
int writesSeen = 0;

std::size_t shortWrite(const void* data, std::size_t size, std::FILE* file) {
  if (++writesSeen != failingWrite) return kSystemFileMethods.write(data, size, file);
  return kSystemFileMethods.write(data, size / 2, file);  // part of the record, as on a full disk
}
int failedClose(std::FILE* file) {
  kSystemFileMethods.close(file);
  return 1;
}
bool failedReplace(const char*, const char*) { return false; }
std::FILE* failedCreate(const char*, char*, std::size_t) { return nullptr; }

class GrammarWriteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(initTables(), 0);
    model.build();
    path = folder.file("grammar.bin");
    writesSeen = 0;
    failingWrite = 0;
  }

  // The writes that writeRules makes for the grammar built, counted in a
  // run that succeeds.
  int writeCount() {
    fileMethods.write = shortWrite;
    writesSeen = 0;
    failingWrite = 0;
    EXPECT_EQ(writeRules(path.c_str()), 0);
    std::remove(path.c_str());
    return writesSeen;
  }

  void expectOldFileKept() {
    EXPECT_EQ(readFile(path), old);
    EXPECT_EQ(folder.entries(), std::vector<std::string>{"grammar.bin"});
  }

  // The grammar every test writes.
  const grammar_test::GrammarModel model = grammar_test::generateGrammar(7, 30, 20);
  TempFolder folder;
  std::string path;
  const Bytes old{'o', 'l', 'd', '\n'};
  FileMethodsGuard guard;
};

TEST_F(GrammarWriteTest, ReplacesTheFileOnlyWhenComplete) {
  writeFile(path, old);
  ASSERT_EQ(writeRules(path.c_str()), 0);
  Bytes written = readFile(path);
  EXPECT_EQ(written.size(), model.fileSize());
  EXPECT_EQ(folder.entries(), std::vector<std::string>{"grammar.bin"});
}

TEST_F(GrammarWriteTest, ReplacementKeepsThePermissionsOfTheOldFile) {
  namespace fs = std::filesystem;
  writeFile(path, old);
  const fs::perms mode = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
  fs::permissions(path, mode);
  if (fs::status(path).permissions() != mode) GTEST_SKIP() << "no such permissions here";
  ASSERT_EQ(writeRules(path.c_str()), 0);
  EXPECT_EQ(fs::status(path).permissions(), mode);
  EXPECT_NE(readFile(path), old);
}

// The records go out in buffered writes: a grammar large enough for
// several of them, failing the first, the second, one in the middle and the
// last two.
TEST_F(GrammarWriteTest, FailedWriteKeepsTheOldFile) {
  const grammar_test::GrammarModel large = grammar_test::generateGrammar(7, 390, 1500);
  large.build();
  const int writes = writeCount();
  ASSERT_GT(writes, 3);
  ASSERT_EQ(writeRules(path.c_str()), 0);
  EXPECT_EQ(readFile(path).size(), large.fileSize());
  for (int nth : {1, 2, writes / 2, writes - 1, writes}) {
    SCOPED_TRACE(nth);
    writeFile(path, old);
    writesSeen = 0;
    failingWrite = nth;
    EXPECT_EQ(writeRules(path.c_str()), 1);
    EXPECT_EQ(writesSeen, nth);  // the writer stops at the first failure
    expectOldFileKept();
  }
  // Without a file there before, a failure leaves none.
  std::remove(path.c_str());
  writesSeen = 0;
  failingWrite = 1;
  EXPECT_EQ(writeRules(path.c_str()), 1);
  EXPECT_TRUE(folder.entries().empty());
}

TEST_F(GrammarWriteTest, FailedCloseReplaceOrCreateKeepsTheOldFile) {
  struct Case {
    const char* what;
    void (*swap)();
  } cases[] = {
      {"close", [] { fileMethods.close = failedClose; }},
      {"replace", [] { fileMethods.replace = failedReplace; }},
      {"create", [] { fileMethods.createTemp = failedCreate; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writeFile(path, old);
    c.swap();
    EXPECT_EQ(writeRules(path.c_str()), 1);
    expectOldFileKept();
    fileMethods = kSystemFileMethods;
  }
}

TEST_F(GrammarWriteTest, UnreachablePathsAnswerOne) {
  EXPECT_EQ(writeRules(folder.file("missing/grammar.bin").c_str()), 1);
  EXPECT_EQ(writeRules(""), 1);
  EXPECT_EQ(writeRules(nullptr), 1);
  // A folder at the path is not replaced.
  std::filesystem::create_directory(path);
  EXPECT_EQ(writeRules(path.c_str()), 1);
  EXPECT_TRUE(std::filesystem::is_directory(path));
  EXPECT_EQ(folder.entries(), std::vector<std::string>{"grammar.bin"});
}

TEST_F(GrammarWriteTest, ReadOnlyFolderAnswersOne) {
  writeFile(path, old);
  std::filesystem::permissions(
      folder.path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  {
    // Some users (root) and systems ignore the folder's permissions.
    std::FILE* probe = std::fopen(folder.file("probe").c_str(), "wb");
    if (probe != nullptr) {
      std::fclose(probe);
      std::remove(folder.file("probe").c_str());
      GTEST_SKIP() << "the folder stays writable here";
    }
  }
  EXPECT_EQ(writeRules(path.c_str()), 1);
  EXPECT_EQ(readFile(path), old);
  EXPECT_EQ(folder.entries(), std::vector<std::string>{"grammar.bin"});
}

// writeRules takes one block from the private heap, for the temporary
// file's name; when it can't have it, nothing is written.
TEST_F(GrammarWriteTest, ExhaustedHeapKeepsTheOldFile) {
  const sweep::Coverage coverage = sweep::sweepAllocations("writeRules", [&](sweep::Fault& fault) {
    writeFile(path, old);
    const unsigned long live = gramLiveAllocations();
    fault.arm();
    const int result = writeRules(path.c_str());
    fault.disarm();
    EXPECT_EQ(gramLiveAllocations(), live);
    if (!fault.hit()) {
      EXPECT_EQ(result, 0);
      return;
    }
    EXPECT_NE(result, 0);
    expectOldFileKept();
  });
  EXPECT_EQ(coverage.once, 1u);
  EXPECT_EQ(coverage.fromThenOn, 1u);
  EXPECT_EQ(readFile(path).size(), model.fileSize());
}

}  // namespace
