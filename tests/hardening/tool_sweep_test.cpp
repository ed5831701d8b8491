// Allocation-failure sweeps over the synlib tool's compile and parse
// commands: every allocation they make from the library's private heap
// fails in turn (the tool's own containers use the C++ heap and are not
// swept). A command that meets the fault answers 1 with a message and
// harms nothing (the compiled file that stood at the output path stays;
// a parse gives back every block it took); run again without the fault,
// it gives exactly the output of a run that never met one.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "commands.h"
#include "emit.h"
#include "support/alloc_sweep.h"
#include "synlib.h"
#include "tables/grammar_support.h"

using namespace synlib;

namespace {

using grammar_test::Bytes;
using grammar_test::readFile;
using grammar_test::writeFile;

const std::string kExamples = SYNLIB_EXAMPLES_DIR;

struct CommandRun {
  int status;
  std::string out, err;
};

CommandRun compile(const std::string& grammar, const std::string& output) {
  CompileOptions options;
  options.grammar = grammar;
  options.output = output;
  std::ostringstream out, err;
  int status = runCompile(options, out, err);
  return {status, out.str(), err.str()};
}

CommandRun parse(const std::string& grammar, const std::string& input) {
  ParseCommandOptions options;
  options.grammar = grammar;
  options.input = input;
  options.tree = true;
  std::istringstream in;
  std::ostringstream out, err;
  int status = static_cast<int>(parseInput(options, in, out, err));
  return {status, out.str(), err.str()};
}

class ToolSweepTest : public ::testing::TestWithParam<const char*> {
 protected:
  std::string grammarFile() const {
    return kExamples + "/" + GetParam() + "/" + GetParam() + ".grammar";
  }
  grammar_test::TempFolder folder;
};

TEST_P(ToolSweepTest, CompileRefusesCleanlyAndThenWritesTheSameFile) {
  const std::string output = folder.file("out.bin");
  const CommandRun reference = compile(grammarFile(), output);
  ASSERT_EQ(reference.status, 0) << reference.err;
  const Bytes compiled = readFile(output);
  const Bytes tokens = readFile(tokensPath(output));
  const Bytes old{'o', 'l', 'd'};

  sweep::sweepAllocations(std::string("synlib compile ") + GetParam(), [&](sweep::Fault& fault) {
    writeFile(output, old);
    std::remove(tokensPath(output).c_str());
    fault.arm();
    CommandRun run = compile(grammarFile(), output);
    fault.disarm();
    if (fault.hit()) {
      // "the library refused ...", or "cannot write" when writeRules
      // could not have the block for its temporary file's name.
      EXPECT_EQ(run.status, 1);
      EXPECT_NE(run.err.find(output + ": "), std::string::npos) << run.err;
      EXPECT_EQ(readFile(output), old);
      EXPECT_FALSE(std::ifstream(tokensPath(output)).good());
      run = compile(grammarFile(), output);
    }
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, reference.err);
    EXPECT_EQ(readFile(output), compiled);
    EXPECT_EQ(readFile(tokensPath(output)), tokens);
  });
}

TEST_P(ToolSweepTest, ParseGivesBackEveryBlockAndThenTheSameTree) {
  const std::string compiled = folder.file("grammar.bin");
  ASSERT_EQ(compile(grammarFile(), compiled).status, 0);
  // A sample that parses, and takes the ambiguous cell's alternatives.
  const std::string input = kExamples + "/" + GetParam() + "/samples/nested.txt";
  const CommandRun reference = parse(compiled, input);
  ASSERT_EQ(reference.status, 0) << reference.err;
  ASSERT_FALSE(reference.out.empty());

  const unsigned long live = gramLiveAllocations();
  sweep::sweepAllocations(std::string("synlib parse ") + GetParam(), [&](sweep::Fault& fault) {
    fault.arm();
    CommandRun run = parse(compiled, input);
    fault.disarm();
    EXPECT_EQ(gramLiveAllocations(), live);
    if (fault.hit()) {
      EXPECT_EQ(run.status, 1);
      EXPECT_FALSE(run.err.empty());
      EXPECT_TRUE(run.out.empty());
      run = parse(compiled, input);
    }
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, reference.out);
    EXPECT_EQ(run.err, reference.err);
    EXPECT_EQ(gramLiveAllocations(), live);
  });
}

// The dangling else: keywords, a pattern, helper non-terminals and an
// ambiguous cell, whose alternatives the parser takes from the private
// heap. The other examples meet the same kinds of allocation, only more of
// them.
INSTANTIATE_TEST_SUITE_P(Examples, ToolSweepTest, ::testing::Values("dangling_else"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param);
                         });

}  // namespace
