// The corpus format and `synlib test` run in-process: cases read and
// written back, malformed cases refused, outcomes compared, diffs shown,
// expectations written by --update, and the closing count and status.
#include "corpus.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "commands.h"
#include "file_methods.h"
#include "support/temp_folder.h"
#include "workbench.h"

namespace synlib {
namespace {

namespace fs = std::filesystem;

TEST(Corpus, ReadsCasesAndWritesThemBackUnchanged) {
  // The text has the three shapes a case can take: a tree as expectation, an error line as
  // expectation, and an input taken from a file with no expectation yet. One blank line parts the
  // cases and the last one ends without it, which is the form that writeCorpus must reproduce byte
  // for byte.
  const std::string text =
      "Sums of numbers.\n"
      "\n"
      "=== one\n"
      "1\n"
      "---\n"
      "S\n"
      "  num \"1\"\n"
      "\n"
      "=== two lines\n"
      "1 +\n"
      "\n"
      "2\n"
      "---\n"
      "error: 2:1: expected num\n"
      "\n"
      "=== from a file\n"
      "<<< inputs/a.txt\n"
      "---\n";
  Diagnostics d("c");
  CorpusFile corpus = readCorpus(text, d);
  ASSERT_FALSE(d.hasErrors());
  ASSERT_EQ(corpus.cases.size(), 3u);
  // The blank line before the first case belongs to the preamble. Without it the text written back
  // would lose that line.
  EXPECT_EQ(corpus.preamble, "Sums of numbers.\n\n");
  EXPECT_EQ(corpus.cases[0].name, "one");
  EXPECT_EQ(corpus.cases[0].line, 3);
  EXPECT_EQ(corpus.cases[0].input, "1\n");
  // Expected lines are held without their line ends but with their indentation, which carries the
  // tree's depth. The blank line that parts this case from the next is not among them.
  EXPECT_EQ(corpus.cases[0].expected, (std::vector<std::string>{"S", "  num \"1\""}));
  EXPECT_EQ(corpus.cases[1].input, "1 +\n\n2\n");  // blank lines of an input are kept
  EXPECT_EQ(corpus.cases[1].expected, (std::vector<std::string>{"error: 2:1: expected num"}));
  EXPECT_EQ(corpus.cases[2].inputFile, "inputs/a.txt");
  EXPECT_TRUE(corpus.cases[2].expected.empty());
  EXPECT_EQ(writeCorpus(corpus), text);
}

TEST(Corpus, ReadsWindowsLineEnds) {
  Diagnostics d("c");
  // The comparisons below are exact, so a carriage return left on the name or on the expected line
  // would fail them.
  CorpusFile corpus = readCorpus("=== a\r\nx\r\n---\r\nS\r\n\r\n", d);
  ASSERT_EQ(corpus.cases.size(), 1u);
  EXPECT_EQ(corpus.cases[0].name, "a");
  EXPECT_EQ(corpus.cases[0].expected, std::vector<std::string>{"S"});
}

TEST(Corpus, RefusesCasesWithoutNameOrSeparator) {
  Diagnostics d("c");
  CorpusFile corpus = readCorpus("=== fine\nx\n---\nS\n===\ny\n---\n=== open\nz\n", d);
  ASSERT_EQ(d.all().size(), 2u);
  EXPECT_EQ(d.format(d.all()[0]), "c:5:1: a case needs a name after \"=== \"");
  EXPECT_EQ(d.format(d.all()[1]), "c:8:1: the case \"open\" has no \"---\" line after its input");
  ASSERT_EQ(corpus.cases.size(), 1u);
  EXPECT_EQ(corpus.cases[0].name, "fine");
}

TEST(Corpus, DiffMarksChangedLinesAndFoldsDistantContext) {
  std::vector<std::string> expected{"a", "b", "c", "d", "e", "f", "g", "h"};
  std::vector<std::string> actual{"a", "B", "c", "d", "e", "f", "g", "h", "i"};
  // With one line of context, " a" and " c" surround the change of b, and " h" comes before the
  // added i. The four equal lines d to g lie further than that from a change and fold into one
  // "...".
  EXPECT_EQ(diffLines(expected, actual, 1),
            (std::vector<std::string>{" a", "-b", "+B", " c", "...", " h", "+i"}));
  EXPECT_EQ(diffLines({"x"}, {}, 3), std::vector<std::string>{"-x"});
}

// Lines `stem`0, `stem`1, ... of a long output.
std::vector<std::string> numbered(const std::string& stem, std::size_t count) {
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < count; ++i) lines.push_back(stem + std::to_string(i));
  return lines;
}

std::vector<std::string> joined(std::vector<std::string> first,
                                const std::vector<std::string>& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

// Long outputs are diffed in bounded memory, where a table of every pair
// of their lines would hold billions of cells: a change amid long equal
// runs, and two long texts with nothing in common between their first and
// last lines, which are shown as removed, then added.
TEST(Corpus, DiffsLongOutputsInBoundedMemory) {
  struct Case {
    std::vector<std::string> expected, actual, diff;
  };
  // Only index 100000 differs. One line of context shows 99999 and 100001, and the long equal runs
  // on both sides each fold into a "...".
  std::vector<std::string> long_ = numbered("line ", 200000);
  std::vector<std::string> changed = long_;
  changed[100000] = "changed";
  // The stems below carry the diff's own marks, so numbered("-old ", 5000) gives the finished
  // lines "-old 0" to "-old 4999". With the shared first and last lines, the expected diff has
  // 9002 lines.
  std::vector<std::string> apart{" head"};
  for (const std::string& line : numbered("-old ", 5000)) apart.push_back(line);
  for (const std::string& line : numbered("+new ", 4000)) apart.push_back(line);
  apart.push_back(" tail");
  const Case cases[] = {
      {long_, changed, {"...", " line 99999", "-line 100000", "+changed", " line 100001", "..."}},
      {joined({"old"}, numbered("l", 3000)),
       joined({"new"}, numbered("l", 3000)),
       {"-old", "+new", " l0", "..."}},
      {joined(joined({"head"}, numbered("old ", 5000)), {"tail"}),
       joined(joined({"head"}, numbered("new ", 4000)), {"tail"}), apart},
  };
  for (const Case& c : cases) EXPECT_EQ(diffLines(c.expected, c.actual, 1), c.diff);
}

// A grammar and a corpus in a folder of their own.
class TestCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    write("sum.grammar",
          "%token num = integer .\n"
          "Sum = num { \"+\" num } .\n");
  }

  // Binary mode keeps line ends as given, so tests can compare whole files. The stream doesn't
  // throw when it can't open the file, so a subfolder in name has to exist beforehand.
  void write(const std::string& name, const std::string& text) {
    std::ofstream(folder / name, std::ios::binary) << text;
  }
  // EXPECT is used because ASSERT returns without a value and so compiles only in void functions.
  // After a failed read the test goes on with whatever text holds.
  std::string read(const std::string& name) {
    std::string text;
    std::string why;
    EXPECT_TRUE(readFileBytes((folder / name).string(), &text, &why)) << why;
    return text;
  }
  // Both streams are emptied first, so a test sees the output of its last run alone. Tests that
  // call runTest directly have to clear them themselves. The result is runTest's status: 0 on
  // success, 1 on failure.
  int run(const std::string& corpus, bool update = false, bool coverage = false) {
    TestOptions options;
    options.grammar = (folder / "sum.grammar").string();
    options.corpus = (folder / corpus).string();
    options.update = update;
    options.coverage = coverage;
    out.str("");
    err.str("");
    return runTest(options, out, err);
  }

  // temp has to stay above folder: members are initialized in the order of declaration, and folder
  // takes its value from temp.
  test_support::TempFolder temp;
  const fs::path folder = temp.path();
  std::ostringstream out, err;
};

constexpr const char* kSumCorpus =
    "=== two\n"
    "1 + 2\n"
    "---\n"
    "Sum\n"
    "  num \"1\"\n"
    "  \"+\"\n"
    "  num \"2\"\n"
    "\n"
    "=== dangling plus\n"
    "1 +\n"
    "---\n"
    "error: 2:1: missing num before end of input\n";

TEST_F(TestCommand, PassesWhenEveryCaseMatches) {
  write("sum.corpus", kSumCorpus);
  EXPECT_EQ(run("sum.corpus"), 0) << out.str() << err.str();
  EXPECT_EQ(out.str(), "2 passed, 0 failed\n");
}

TEST_F(TestCommand, ShowsADiffForEachFailureAndFails) {
  std::string corpus = kSumCorpus;
  // num "2" has 7 characters and occurs only in the expected tree, as the input has a bare 2. The
  // parse stays the same and the expectation becomes wrong.
  corpus.replace(corpus.find("num \"2\""), 7, "num \"3\"");
  write("sum.corpus", corpus + "\n=== new\n4\n---\n");
  EXPECT_EQ(run("sum.corpus"), 1);
  std::string prefix = (folder / "sum.corpus").string();
  EXPECT_EQ(out.str(), "FAIL " + prefix +
                           ":1: two\n"
                           "   Sum\n"
                           "     num \"1\"\n"
                           "     \"+\"\n"
                           "  -  num \"3\"\n"
                           "  +  num \"2\"\n"
                           "FAIL " +
                           prefix +
                           ":14: new\n"
                           "  (no expectation yet: --update writes it)\n"
                           "  +Sum\n"
                           "  +  num \"4\"\n"
                           "1 passed, 2 failed\n");
}

TEST_F(TestCommand, UpdateWritesTheOutcomesAndKeepsTheRest) {
  std::string corpus = std::string("Cases of sums.\n\n") + kSumCorpus;
  corpus.replace(corpus.find("num \"2\""), 7, "num \"3\"");
  // With this, both expectations are out of date, which gives the "2 updated" below. The cases
  // updated count as passed in the same run, hence status 0.
  corpus.replace(corpus.find("error: 2:1"), 10, "error: 9:9");
  write("sum.corpus", corpus);
  EXPECT_EQ(run("sum.corpus", true), 0);
  EXPECT_EQ(read("sum.corpus"), std::string("Cases of sums.\n\n") + kSumCorpus);
  EXPECT_NE(out.str().find("2 updated\n2 passed, 0 failed\n"), std::string::npos) << out.str();
  EXPECT_EQ(run("sum.corpus"), 0);
}

// --update replaces the corpus whole or not at all: when a step of the
// writing fails, the corpus stays as it was, with no new file beside it,
// and the system's reason is given.
TEST_F(TestCommand, UpdateThatCannotWriteLeavesTheCorpusAsItWas) {
  std::string corpus = kSumCorpus;
  corpus.replace(corpus.find("num \"2\""), 7, "num \"3\"");
  write("sum.corpus", corpus);
  struct Step {
    // fail is a plain function pointer, and the replacements are stored in FileMethods the same
    // way. Lambdas convert to such pointers only without captures, so none of those below may
    // capture anything.
    const char* name;
    void (*fail)(FileMethods*);
  };
  // Each entry replaces one operation and leaves the others real. When write, sync or rename
  // fails, a new file may therefore exist already, and comparing the folder's entries shows
  // whether it was removed.
  const Step steps[] = {
      {"create",
       [](FileMethods* m) {
         m->create = [](const char*, unsigned, bool*, std::string* why) {
           *why = "Read-only file system";
           return kNoFile;
         };
       }},
      {"write",
       [](FileMethods* m) {
         m->write = [](FileHandle, const void*, std::size_t, std::string* why) {
           *why = "No space left on device";
           return false;
         };
       }},
      {"sync",
       [](FileMethods* m) {
         m->sync = [](FileHandle, std::string* why) {
           *why = "Input/output error";
           return false;
         };
       }},
      {"rename",
       [](FileMethods* m) {
         m->rename = [](const char*, const char*, std::string* why) {
           *why = "Permission denied";
           return false;
         };
       }},
  };
  // The grammar compiled first: a grammar text would be compiled through
  // the same file operations.
  CompileOptions compile;
  compile.grammar = (folder / "sum.grammar").string();
  compile.output = (folder / "sum.syn").string();
  ASSERT_EQ(runCompile(compile, out, err), 0) << err.str();
  TestOptions options;
  options.grammar = compile.output;
  options.corpus = (folder / "sum.corpus").string();
  options.update = true;
  // Taken after the grammar is compiled and the corpus written, so that their files belong to the
  // state each failed update must leave behind.
  const std::vector<std::string> entries = temp.entries();
  for (const Step& step : steps) {
    err.str("");
    step.fail(&fileMethods);
    const int status = runTest(options, out, err);
    // fileMethods is shared by the whole process. It is restored before the checks, so that they
    // read real files and the next step fails in its own operation alone; the status is kept in a
    // variable for that reason.
    fileMethods = kSystemFileMethods;
    EXPECT_EQ(status, 1) << step.name;
    EXPECT_EQ(read("sum.corpus"), corpus) << step.name;
    EXPECT_EQ(temp.entries(), entries) << step.name;
    EXPECT_NE(err.str().find("sum.corpus: cannot write the file: "), std::string::npos)
        << step.name << ": " << err.str();
  }
  // The same options succeed once the real operations are back, so the failures above came from
  // the replaced ones.
  EXPECT_EQ(runTest(options, out, err), 0);
  EXPECT_EQ(read("sum.corpus"), kSumCorpus);
}

TEST_F(TestCommand, RunsEveryCorpusFileOfAFolderWithInputFiles) {
  fs::create_directories(folder / "cases" / "inputs");
  write("cases/a.corpus", "=== one\n1\n---\nSum\n  num \"1\"\n");
  // The path after "<<<" is taken from the corpus file's folder: "inputs/long.txt" in
  // cases/b.corpus means this file.
  write("cases/inputs/long.txt", "1+2+3");
  write("cases/b.corpus", "=== from a file\n<<< inputs/long.txt\n---\n");
  // Read as a corpus, this file would have no cases and fail the run, so status 0 shows that it
  // was passed over.
  write("cases/notes.txt", "not a corpus\n");
  EXPECT_EQ(run("cases", true), 0) << err.str();
  EXPECT_EQ(read("cases/b.corpus"),
            "=== from a file\n<<< inputs/long.txt\n---\nSum\n  num \"1\"\n  \"+\"\n  num \"2\"\n"
            "  \"+\"\n  num \"3\"\n");
  EXPECT_EQ(run("cases"), 0);
  EXPECT_EQ(out.str(), "2 passed, 0 failed\n");
}

TEST_F(TestCommand, ABrokenCorpusFailsEvenWithoutFailedCases) {
  write("broken.corpus", "=== no separator\n1\n");
  EXPECT_EQ(run("broken.corpus"), 1);
  EXPECT_NE(err.str().find("has no \"---\" line"), std::string::npos) << err.str();
  write("empty.corpus", "only a description\n");
  EXPECT_EQ(run("empty.corpus"), 1);
  EXPECT_NE(err.str().find("no cases"), std::string::npos) << err.str();
  // An input file that can't be read: where it is named, and why.
  write("missing.corpus", "=== gone\n<<< nowhere.txt\n---\n=== folder\n<<< .\n---\n");
  EXPECT_EQ(run("missing.corpus"), 1);
  EXPECT_NE(err.str().find("missing.corpus:1: the input file "), std::string::npos) << err.str();
  EXPECT_NE(err.str().find("nowhere.txt: cannot read the file: "), std::string::npos) << err.str();
  EXPECT_NE(err.str().find("missing.corpus:4: the input file "), std::string::npos) << err.str();
  EXPECT_NE(err.str().find(": is a folder, not a file\n"), std::string::npos) << err.str();
  // A corpus or a grammar that can't be read, likewise.
  fs::create_directory(folder / "folder.corpus");
  EXPECT_EQ(run("folder.corpus"), 1);
  TestOptions options;
  options.grammar = (folder / "none.grammar").string();
  options.corpus = (folder / "missing.corpus").string();
  // run() would put in sum.grammar, so runTest is called directly and err cleared by hand. The
  // corpus has unreadable inputs too, yet the message about the grammar must come first.
  err.str("");
  EXPECT_EQ(runTest(options, out, err), 1);
  EXPECT_EQ(err.str().rfind(options.grammar + ": cannot read the file: ", 0), 0u) << err.str();
}

TEST_F(TestCommand, CoverageNamesWhatWasMissedWithInputsThatReachIt) {
  write("one.corpus", "=== one\n1\n---\nSum\n  num \"1\"\n");
  // Cells or rules left unreached don't fail the run: the status stays 0. The input "1" uses the
  // rule of Sum and the empty rule of the repetition, which leaves "+" num as the third.
  EXPECT_EQ(run("one.corpus", false, true), 0);
  // Sum on num, and the repetition on end of input; its "+" cell is missed.
  EXPECT_EQ(out.str(),
            "coverage: 2 of 3 table cells, 2 of 3 rules, 0 of 0 expansion names\n"
            "rules not reached:\n"
            "  the repetition { \"+\" num } of Sum at 2:11: \"+\" num\n"
            "cells not reached, each with a shortest input that reaches it:\n"
            "=== the repetition { \"+\" num } of Sum at 2:11 on \"+\"\n"
            "0 + 0\n"
            "---\n"
            "\n"
            "1 passed, 0 failed\n");
}

}  // namespace
}  // namespace synlib
