// Bounds of the synlib tool against hostile input: nesting in a grammar
// text and in its token patterns is refused with a message (the readers
// recurse, so depth must be bounded), deeply nested input parses on the
// parser's own stack, and an ambiguous grammar that invites exponential
// backtracking ends with an answer. Each case must simply end: a stack
// overflow or a runaway parse fails the test (CTest's time limit stands
// behind the last).
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>

#include "analysis.h"
#include "emit.h"
#include "grammar_reader.h"
#include "loaded_grammar.h"
#include "parser_driver.h"
#include "scanner.h"
#include "tables/grammar_support.h"

using namespace synlib;

namespace {

bool mentions(const Diagnostics& diagnostics, const std::string& text) {
  for (const Diagnostic& d : diagnostics.all()) {
    if (d.message.find(text) != std::string::npos) return true;
  }
  return false;
}

std::string repeated(const std::string& text, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += text;
  return out;
}

TEST(GrammarTextBounds, DeepNestingIsRefusedWithAMessage) {
  const int depth = 100000;
  struct Case {
    const char* what;
    std::string text;
    const char* message;
  };
  const Case cases[] = {
      {"groups", "S = " + repeated("(", depth) + "\"x\"" + repeated(")", depth) + " .\n",
       "nested too deeply"},
      {"options and repetitions",
       "S = " + repeated("[ {", depth / 2) + "\"x\"" + repeated("} ]", depth / 2) + " .\n",
       "nested too deeply"},
      {"unclosed groups", "S = " + repeated("(", depth) + "\n", "nested too deeply"},
      {"a token pattern",
       "%token p = /" + repeated("(", depth) + "a" + repeated(")", depth) + "/ .\nS = p .\n",
       "nested too deeply"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Diagnostics diagnostics("deep.grammar");
    readGrammarText(c.text, diagnostics);
    EXPECT_TRUE(diagnostics.hasErrors());
    EXPECT_TRUE(mentions(diagnostics, c.message));
  }
}

// The deepest nesting the reader takes reads without error.
TEST(GrammarTextBounds, NestingUpToTheLimitIsRead) {
  const int depth = kMaxGrammarNesting;
  Diagnostics diagnostics("deep.grammar");
  GrammarText read = readGrammarText(
      "S = " + repeated("(", depth) + "'x' | 'y'" + repeated(")", depth) + " .\n", diagnostics);
  EXPECT_FALSE(diagnostics.hasErrors());
}

// A grammar compiled through the library and loaded again, ready to parse.
class Language {
 public:
  explicit Language(const std::string& text) {
    Diagnostics diagnostics("test.grammar");
    GrammarText read = readGrammarText(text, diagnostics);
    std::ostringstream messages;
    diagnostics.print(messages);
    EXPECT_FALSE(diagnostics.hasErrors()) << messages.str();
    Analysis analysis = analyze(read.grammar);
    const std::string path = folder.file("grammar.bin");
    std::string error;
    EXPECT_TRUE(emitGrammar(read.grammar, analysis, read.scanner, path, &error)) << error;
    EXPECT_TRUE(loaded.loadFile(path, &error)) << error;
    std::ifstream in(tokensPath(path), std::ios::binary);
    std::string tokens((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(readTokensText(tokens, &spec, diagnostics));
    EXPECT_TRUE(scanner.compile(spec, &error)) << error;
    EXPECT_TRUE(checkParseable(loaded, spec, analyze(loaded.getModel()), diagnostics));
    driver.reset(new ParseDriver(loaded, scanner));
  }

  ParseOutcome parse(const std::string& input, bool tree, Diagnostics& diagnostics) {
    ParseOptions options;
    options.buildTree = tree;
    return driver->parse(input, options, diagnostics);
  }

  grammar_test::TempFolder folder;
  LoadedGrammar loaded;
  ScannerSpec spec;
  Scanner scanner;
  std::unique_ptr<ParseDriver> driver;
};

TEST(ParseBounds, DeeplyNestedInputParsesOnTheParsersOwnStack) {
  Language language(
      "%token id = identifier .\n"
      "List = { Item } @onItems .\n"
      "Item = id @onId | \"(\" List \")\" .\n");
  // Deeper than a recursive descent could go on a thread's stack.
  const int depth = 50000;
  const std::string input = repeated("(", depth) + "a" + repeated(")", depth);
  Diagnostics nested("nested.txt");
  ParseOutcome parsed = language.parse(input, true, nested);
  EXPECT_TRUE(parsed.accepted);
  EXPECT_EQ(parsed.tokens.size(), static_cast<std::size_t>(2 * depth + 2));
  // The Graphviz form has one line a node and edge, whatever the depth.
  std::ostringstream dot;
  writeTreeDot(parsed.tree, language.loaded.getModel(), parsed.tokens, input, dot);
  EXPECT_LT(dot.str().size(), 200 * input.size());

  // An unbalanced input of the same depth is an error, reported once.
  Diagnostics diagnostics("unbalanced.txt");
  ParseOutcome outcome = language.parse(repeated("(", depth) + "a", false, diagnostics);
  EXPECT_FALSE(outcome.accepted);
  EXPECT_EQ(outcome.syntaxErrors, 1u);
}

// Every 'a' may start one, two or three A's, and the input fails only at
// its end: without memory of failed states and a cap on the work undone,
// the parser would try exponentially many splits.
TEST(ParseBounds, AdversarialInputForAnAmbiguousGrammarEnds) {
  Language language(
      "S = { A } 'b' .\n"
      "A = 'a' | 'a' 'a' | 'a' 'a' 'a' .\n");
  const int tokens = 50000;
  {
    Diagnostics diagnostics("fails.txt");
    ParseOutcome outcome = language.parse(repeated("a ", tokens) + "a", false, diagnostics);
    EXPECT_FALSE(outcome.accepted);
    EXPECT_TRUE(diagnostics.hasErrors());
  }
  {
    Diagnostics diagnostics("parses.txt");
    ParseOutcome outcome = language.parse(repeated("a ", tokens) + "b", true, diagnostics);
    EXPECT_TRUE(outcome.accepted);
    EXPECT_EQ(outcome.tokens.size(), static_cast<std::size_t>(tokens + 2));
  }
}

// The dangling else with more elses than ifs: each else may close any open
// if, and the surplus shows only at the end.
TEST(ParseBounds, SurplusElsesAfterDeepIfsEnd) {
  Language language(
      "%token id = identifier .\n"
      "Program = { Stmt } .\n"
      "Stmt    = 'if' id 'then' Stmt [ 'else' Stmt ]\n"
      "        | id \"=\" id \";\"\n"
      "        | \"{\" { Stmt } \"}\" .\n");
  const int ifs = 2000;
  const std::string input =
      repeated("if a then ", ifs) + "x = y;" + repeated(" else x = z;", ifs + 1);
  Diagnostics diagnostics("elses.txt");
  ParseOutcome outcome = language.parse(input, false, diagnostics);
  EXPECT_FALSE(outcome.accepted);
  EXPECT_TRUE(diagnostics.hasErrors());
}

}  // namespace
