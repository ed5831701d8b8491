// The parse driver on grammars compiled in-process through the library:
// trees, ambiguous cells with backtracking and its bounds, error messages
// and recovery, and expansion functions.
#include "parser_driver.h"

#include <gtest/gtest.h>
#include <synlib.h>

#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "analysis.h"
#include "emit.h"
#include "engine.h"
#include "grammar_reader.h"
#include "keyword_index.h"
#include "report.h"
#include "support/temp_folder.h"

namespace synlib {
namespace {

// A grammar text compiled to a file, loaded back, ready to parse.
class Compiled {
 public:
  explicit Compiled(const std::string& text, bool allowErrors = false) {
    path = folder.file("grammar.syn");
    Diagnostics d("g");
    GrammarText grammar = readGrammarText(text, d);
    EXPECT_FALSE(d.hasErrors()) << (d.all().empty() ? "" : d.format(d.all()[0]));
    Analysis analysis = analyze(grammar.grammar);
    Diagnostics problems("g");
    reportProblems(
        grammar.grammar, analysis, [](int) { return std::string("t"); }, false, problems);
    if (!allowErrors) {
      EXPECT_FALSE(problems.hasErrors());
    }
    std::string error;
    EXPECT_TRUE(emitGrammar(grammar.grammar, analysis, grammar.scanner, path, &error)) << error;
    EXPECT_TRUE(loaded.loadFile(path, &error)) << error;
    std::ifstream in(tokensPath(path));
    std::stringstream tokens;
    tokens << in.rdbuf();
    Diagnostics td("tokens");
    EXPECT_TRUE(readTokensText(tokens.str(), &spec, td));
    EXPECT_TRUE(scanner.compile(spec, &error)) << error;
    fullAnalysis = analyze(loaded.getModel());
  }

  struct Result {
    ParseOutcome outcome;
    std::string messages;
    std::string tree;
    std::string output;
  };

  Result parse(const std::string& input, DllDesc* actions = nullptr, bool fastPath = true,
               bool buildTree = true, bool keepTokens = true) {
    Result r;
    Diagnostics d("in");
    ParseDriver driver(loaded, scanner);
    ParseOptions options;
    options.buildTree = buildTree;
    options.actions = actions;
    options.fastPath = fastPath;
    options.keepTokens = keepTokens;
    std::ostringstream output;
    options.output = &output;
    r.outcome = driver.parse(input, options, d);
    for (const Diagnostic& m : d.all()) r.messages += d.format(m) + "\n";
    std::ostringstream tree;
    writeTree(r.outcome.tree, loaded.getModel(), r.outcome.tokens, input, tree);
    r.tree = tree.str();
    r.output = output.str();
    return r;
  }

  test_support::TempFolder folder;  // First: removed after the loaded grammar lets go of its files.
  std::string path;
  LoadedGrammar loaded;
  ScannerSpec spec;
  Scanner scanner;
  Analysis fullAnalysis;
};

TEST(ParseDriver, BuildsTheTreeOfAnEbnfGrammar) {
  Compiled g(
      "%token num = integer .\n"
      "Sum = Num { \"+\" Num } .\n"
      "Num = num | \"(\" Sum \")\" .\n");
  auto r = g.parse("1 + (2 + 3)");
  EXPECT_TRUE(r.outcome.accepted) << r.messages;
  EXPECT_EQ(r.tree,
            "Sum\n"
            "  Num\n"
            "    num \"1\"\n"
            "  \"+\"\n"
            "  Num\n"
            "    \"(\"\n"
            "    Sum\n"
            "      Num\n"
            "        num \"2\"\n"
            "      \"+\"\n"
            "      Num\n"
            "        num \"3\"\n"
            "    \")\"\n");
}

TEST(ParseDriver, TriesTheAlternativesOfAnAmbiguousCellInTurn) {
  Compiled g("S = 'a' 'b' 'c' | 'a' 'b' 'd' | 'a' .\n");
  auto second = g.parse("a b d");
  EXPECT_TRUE(second.outcome.accepted) << second.messages;
  EXPECT_EQ(second.tree, "S\n  'a'\n  'b'\n  'd'\n");
  auto third = g.parse("a");
  EXPECT_TRUE(third.outcome.accepted) << third.messages;
  // Every alternative got as far as the third token: all are expected there.
  auto none = g.parse("a b a");
  EXPECT_FALSE(none.outcome.accepted);
  EXPECT_EQ(none.messages, "in:1:5: expected 'c' or 'd', found 'a'\n");
}

TEST(ParseDriver, BindsADanglingElseToTheNearestIf) {
  Compiled g(
      "%token id = identifier .\n"
      "S = 'if' id 'then' S [ 'else' S ] | id .\n");
  auto r = g.parse("if a then if b then x else y");
  ASSERT_TRUE(r.outcome.accepted) << r.messages;
  EXPECT_EQ(r.tree,
            "S\n  'if'\n  id \"a\"\n  'then'\n  S\n    'if'\n    id \"b\"\n    'then'\n"
            "    S\n      id \"x\"\n    'else'\n    S\n      id \"y\"\n");
}

TEST(ParseDriver, RemembersFailedStatesOfAmbiguousGrammars) {
  // Every split of the a's into A's fails at the b: exponentially many
  // paths, but they all meet in the same states.
  Compiled g("S = { A } 'c' .\nA = 'a' | 'a' 'a' .\n");
  std::string input;
  for (int i = 0; i < 60; ++i) input += "a ";
  auto ok = g.parse(input + "c");
  EXPECT_TRUE(ok.outcome.accepted) << ok.messages;
  auto bad = g.parse(input + "b");
  EXPECT_FALSE(bad.outcome.accepted);
  EXPECT_FALSE(bad.outcome.abandoned) << bad.messages;
  EXPECT_EQ(bad.outcome.syntaxErrors, 1u);
}

TEST(ParseDriver, DecidesNestedAmbiguousCellsInPolynomialTime) {
  // Each choice leaves a different closing terminal on the stack, so no two
  // paths ever share a stack: only what each (non-terminal, position)
  // derives, explored once, keeps the search from trying 2^depth paths.
  Compiled g("S = \"(\" S \")\" | \"(\" S \"]\" | \"#\" .\n");
  std::mt19937 random(5);
  std::string closers;
  for (int i = 0; i < 1000; ++i) closers += random() % 2 ? ")" : "]";
  const std::string opened = std::string(1000, '(') + "#";
  auto nested = g.parse(opened + std::string(closers.rbegin(), closers.rend()));
  EXPECT_TRUE(nested.outcome.accepted) << nested.messages;
  EXPECT_EQ(nested.outcome.tree.nodes.size(), 3002u);  // 1001 S, 2001 tokens
  // The first alternative wins where both parse: "( # )" is S = "(" S ")".
  auto first = g.parse("( ( # ] )");
  ASSERT_TRUE(first.outcome.accepted) << first.messages;
  EXPECT_EQ(first.tree, "S\n  \"(\"\n  S\n    \"(\"\n    S\n      \"#\"\n    \"]\"\n  \")\"\n");
  // A closer short is one message, not an abandoned search.
  auto bad = g.parse(opened + std::string(closers.rbegin(), closers.rend() - 1));
  EXPECT_FALSE(bad.outcome.abandoned) << bad.messages;
  EXPECT_EQ(bad.outcome.syntaxErrors, 1u) << bad.messages;
  Compiled h("S = 'a' S 'x' | 'a' S 'y' | 'z' .\n");
  std::string input;
  for (int i = 0; i < 40; ++i) input += "a ";
  auto r = h.parse(input + "z x");
  EXPECT_FALSE(r.outcome.abandoned);
  EXPECT_EQ(r.messages, "in:1:84: expected 'x' or 'y', found end of input\n");
  auto fine = h.parse("a a z x y");
  EXPECT_TRUE(fine.outcome.accepted) << fine.messages;
}

TEST(ParseDriver, ReportsTheFirstErrorAndRecoversForLaterOnes) {
  Compiled g(
      "%token id = identifier .\n"
      "Block = \"{\" { Stmt } \"}\" .\n"
      "Stmt = id \"=\" id \";\" | Block .\n");
  auto r = g.parse("{ a = b; c = ; d = e; f g; }");
  EXPECT_FALSE(r.outcome.accepted);
  EXPECT_EQ(r.messages,
            "in:1:14: missing id before \";\"\n"
            "in:1:25: missing \"=\" before id \"g\"\n");
  auto eof = g.parse("{ a = b;");
  EXPECT_EQ(eof.messages, "in:1:9: missing \"}\" before end of input\n");
  auto names = g.parse("{ a = b; } }");
  EXPECT_EQ(names.messages, "in:1:12: unexpected \"}\"\n");
}

TEST(ParseDriver, StopsAfterTooManyErrors) {
  Compiled g("%token id = identifier .\nL = { id \";\" } .\n");
  std::string input;
  for (int i = 0; i < 300; ++i) input += "a a ";
  auto r = g.parse(input);
  EXPECT_FALSE(r.outcome.accepted);
  EXPECT_TRUE(r.outcome.abandoned);
  EXPECT_NE(r.messages.find("too many syntax errors; stopped"), std::string::npos);
}

TEST(ParseDriver, KeepsTheStackFlatOnLongRepetitions) {
  Compiled g("%token num = integer .\nL = { num \",\" } .\n");
  std::string input;
  for (int i = 0; i < 200000; ++i) input += "1,";
  auto r = g.parse(input);
  EXPECT_TRUE(r.outcome.accepted) << r.messages;
  EXPECT_EQ(r.outcome.tree.nodes.size(), 400001u);
}

// A JSON array of `items` records, some thousands of tokens.
std::string longJson(int items) {
  std::string text = "[";
  for (int i = 0; i < items; ++i)
    text += std::string(i ? ", " : "") + "{\"k\": [" + std::to_string(i) + ", true]}";
  return text + "]";
}

// A ladder of `levels` operator levels, each a non-terminal whose first
// element is the next one and which pushes two more: a chain of expansions
// that one lookahead decides, longer than a parse takes in one step, with
// optional words before the first level and the foot (empty expansions
// inside the chain), an ambiguous cell ('n') and an empty rule at its foot.
std::string ladderGrammar(int levels) {
  std::string text = "%token num = integer .\nS = [ 'q' ] L0 { \";\" L0 } .\n";
  for (int i = 0; i < levels; ++i) {
    const std::string next = "L" + std::to_string(i + 1);
    text += "L" + std::to_string(i) + " = " + next + " { 'o" + std::to_string(i) + "' " + next +
            " } [ 'p" + std::to_string(i) + "' ] .\n";
  }
  text += "L" + std::to_string(levels) + " = [ 'r' ] [ 's' ] Foot .\n";
  text += "Foot = num | \"(\" L0 \")\" | 'n' | 'n' \"!\" | \"-\" [ num ] .\n";
  return text;
}

// The fast path must give exactly the backtracking parse's outcome: on
// inputs it accepts, and on those it hands over (errors, ambiguous cells);
// so must the fast path on a window of tokens (keepTokens false), also
// where an error lies windows after the start.
TEST(ParseDriver, TakesTheFastPathToTheBacktrackingParsesOutcome) {
  struct Case {
    const char* grammar;
    std::vector<std::string> samples;  // inputs to parse and to mutate
  };
  const Case cases[] = {
      {"%token string = /\"[^\"]*\"/ .\n%token number = /-?[0-9]+(\\.[0-9]+)?/ .\n"
       "Json = Value .\n"
       "Value = Object | Array | string | number | 'true' | 'false' | 'null' .\n"
       "Object = \"{\" [ Member { \",\" Member } ] \"}\" .\n"
       "Member = string \":\" Value .\n"
       "Array = \"[\" [ Value { \",\" Value } ] \"]\" .\n",
       {"{\"a\": [1, 2.5, true, {\"b\": null}], \"c\": {}}", "[[], [[false]], \"x\"]", "7",
        longJson(1200)}},
      {"%token num = integer .\n%token id = identifier .\n"
       "Prog = { Stmt } .\n"
       "Stmt = id \"=\" Expr \";\" | 'print' Expr \";\" | \"{\" { Stmt } \"}\" .\n"
       "Expr = Term { ( \"+\" | \"-\" ) Term } .\n"
       "Term = num | id | \"(\" Expr \")\" | \"-\" Term .\n",
       {"a = 1 + b; print (a - -2); { c = 3; { } }", "print 1;", ""}},
      // An ambiguous cell ('a') and empty alternatives.
      {"S = { A } [ 'c' ] 'd' .\nA = 'a' | 'a' 'b' | 'e' [ 'f' ] .\n",
       {"a a b e f e d", "c d", "e a b d"}},
      // Comments, keywords that outgrow a literal or share an identifier's
      // shape, tokens glued to what follows.
      {"%token num = integer .\n%token id = identifier .\n%comment \"//\" .\n"
       "%comment \"(*\" \"*)\" .\n"
       "Prog = { Stmt } .\n"
       "Stmt = id \":=\" Expr \";\" | 'if' Expr 'then' { Stmt } 'end' \";\" .\n"
       "Expr = Term { ( \"+\" | \":\" | 'or' ) Term } .\n"
       "Term = num | id | \"(\" Expr \")\" .\n",
       {"x := (1 + y) or z; (* a (comment) *) if x then y := 2; end; // last\n",
        "iff := 1: (ifx); if (2)then end;", "a := 12b; (* never closed"}},
  };
  std::mt19937 random(11);
  for (const Case& c : cases) {
    Compiled g(c.grammar);
    std::vector<std::string> inputs;
    for (const std::string& sample : c.samples) {
      inputs.push_back(sample);
      std::vector<std::string> words;
      std::istringstream split(sample);
      for (std::string w; split >> w;) words.push_back(w);
      // Each mutation drops, doubles or swaps a word, or adds a stray one.
      for (int round = 0; round < 40 && !words.empty(); ++round) {
        std::vector<std::string> mutated = words;
        const std::size_t at = random() % mutated.size();
        switch (random() % 4) {
          case 0:
            mutated.erase(mutated.begin() + static_cast<long>(at));
            break;
          case 1:
            mutated.insert(mutated.begin() + static_cast<long>(at), mutated[at]);
            break;
          case 2:
            std::swap(mutated[at], mutated[random() % mutated.size()]);
            break;
          default:
            mutated.insert(mutated.begin() + static_cast<long>(at), "?\n");
            break;
        }
        std::string input;
        for (const std::string& w : mutated) input += w + (random() % 3 == 0 ? "\n" : " ");
        inputs.push_back(input);
      }
    }
    for (const std::string& input : inputs) {
      for (bool tree : {true, false}) {
        auto fast = g.parse(input, nullptr, true, tree);
        auto full = g.parse(input, nullptr, false, tree);
        EXPECT_EQ(fast.outcome.accepted, full.outcome.accepted) << input;
        EXPECT_EQ(fast.outcome.syntaxErrors, full.outcome.syntaxErrors) << input;
        EXPECT_EQ(fast.outcome.abandoned, full.outcome.abandoned) << input;
        EXPECT_EQ(fast.messages, full.messages) << input;
        EXPECT_EQ(fast.tree, full.tree) << input;
        EXPECT_EQ(fast.outcome.tokens.size(), full.outcome.tokens.size()) << input;
        EXPECT_EQ(fast.outcome.tokenCount, full.outcome.tokens.size()) << input;
      }
      auto windowed = g.parse(input, nullptr, true, false, false);
      auto full = g.parse(input, nullptr, false, false);
      EXPECT_EQ(windowed.outcome.accepted, full.outcome.accepted) << input;
      EXPECT_EQ(windowed.outcome.syntaxErrors, full.outcome.syntaxErrors) << input;
      EXPECT_EQ(windowed.outcome.abandoned, full.outcome.abandoned) << input;
      EXPECT_EQ(windowed.messages, full.messages) << input;
      EXPECT_EQ(windowed.outcome.tokenCount, full.outcome.tokens.size()) << input;
    }
  }
}

// Where the fast path alone stops on `input` (kNone: it accepted), with a
// log (one expansion at a time) or without.
FastStop stopOfFastPath(const Compiled& g, const std::string& input, bool logging) {
  const auto tables = FastParseTables::make(g.loaded, g.spec.endTerminal, g.spec.emptyTerminal);
  EXPECT_NE(tables, nullptr);
  FastStop stop;
  if (tables == nullptr) return stop;
  const KeywordIndex index(g.loaded);
  KeywordLookup lookup;
  if (!index.empty()) lookup = [&index](std::string_view word) { return index.find(word); };
  Diagnostics d("in");
  std::vector<Token> tokens;
  TokenScan scan(g.scanner, input, lookup, d, tokens);
  scan.useKeywordIndex(&index);
  std::vector<Event> log;
  parseFastPath(*tables, scan, tokens, logging, false, log, nullptr, nullptr, &stop);
  return stop;
}

// Chains of expansions longer than the fast path without a log takes in
// one step (more links, more entries pushed), ending at a token, an empty
// rule, an ambiguous cell or a syntax error: that fast path stops where
// and why the one with a log does, and accepts what it accepts; the driver
// gives the backtracking parse's outcome, messages and tree.
TEST(ParseDriver, FollowsLongChainsOfExpansionsAsOneAtATime) {
  Compiled g(ladderGrammar(34));
  const char* const inputs[] = {
      "1 o0 2 o33 ( 3 o20 4 p20 ) o7 5 p0",
      "( ( 1 ) ) ; - ; 7",
      "- 2 o3 - ; - 2 o33 ( 4 ) p33",
      "-",
      "n ! o3 - ; - 2 o33 n",
      "o3 1",
      "1 ; ; 2",
      "( 1 o33 ) )",
      "( - 2 ) p0 p1",
      "1 2",
      "( o20 )",
      "",
      "q r s 1 o0 s 2 ; r ( q 3 )",
      "q ; r",
      "s r 1",
      "q q 1",
      "r s ( s 4 o1 r 5 ) p0 ; r s",
  };
  for (const std::string input : inputs) {
    const FastStop logged = stopOfFastPath(g, input, true);
    const FastStop plain = stopOfFastPath(g, input, false);
    EXPECT_EQ(plain.reason, logged.reason) << input;
    EXPECT_EQ(plain.token, logged.token) << input;
    auto full = g.parse(input, nullptr, false, true);
    if (input.find('n') == std::string::npos) {
      EXPECT_EQ(plain.reason == FastStop::kNone, full.outcome.accepted) << input;
    }
    for (bool keepTokens : {true, false}) {
      auto fast = g.parse(input, nullptr, true, keepTokens, keepTokens);
      EXPECT_EQ(fast.outcome.accepted, full.outcome.accepted) << input;
      EXPECT_EQ(fast.outcome.syntaxErrors, full.outcome.syntaxErrors) << input;
      EXPECT_EQ(fast.messages, full.messages) << input;
      if (keepTokens) {
        EXPECT_EQ(fast.tree, full.tree) << input;
      }
    }
  }
}

// An input that the fast path stops on deep inside is taken up by the
// backtracking parse where the fast path was a few tokens before: the same
// messages, repairs and step limit as a parse from the start, however
// deep the stack (pending closing markers included) and whether the stop
// was an error, an ambiguous cell or the limit.
TEST(ParseDriver, TakesUpAStoppedFastPathWithTheOutcomeOfAParseFromTheStart) {
  auto repeat = [](const std::string& text, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += text;
    return out;
  };
  const std::string json =
      "%token number = /[0-9]+/ .\n"
      "Value = Array | number .\n"
      "Array = \"[\" [ Value { \",\" Value } ] \"]\" .\n";
  const std::string statements =
      "%token id = identifier .\n"
      "Program = { Stmt } .\n"
      "Stmt = 'if' id 'then' Stmt [ 'else' Stmt ] | id \"=\" Term \";\" .\n"
      "Term = id | \"(\" Term \")\" .\n";
  const std::string prefix = repeat("a = ((b)); ", 300);
  struct Case {
    const std::string& grammar;
    std::string input;
    bool limit;  // the parse stops at the step limit
  };
  const Case cases[] = {
      {json, repeat("[", 3000), false},
      {json, repeat("[", 3000) + "1 2" + repeat("]", 3000), false},
      {json, repeat("[1, ", 2000) + "[1,]" + repeat("]", 2000) + "]", false},
      {json, repeat("[", 2000) + repeat("]", 2001) + " 1", false},
      {statements, prefix + "a = (((b); c = d;", false},
      {statements, prefix + "a = b c = d; if x then y = z; else = ; else", false},
      // Surplus elses: an ambiguous cell deep in, and an error only at the end.
      {statements, prefix + repeat("if a then ", 40) + "x = y;" + repeat(" else x = z;", 41),
       false},
      {statements,
       repeat("a = b; ", 20) + repeat("if a then ", 560) + "x = y;" + repeat(" else x = z;", 561),
       true},
  };
  for (const Case& c : cases) {
    Compiled g(c.grammar);
    const std::string shown = c.input.substr(c.input.size() > 60 ? c.input.size() - 60 : 0);
    auto full = g.parse(c.input, nullptr, false, false);
    EXPECT_FALSE(full.outcome.accepted) << shown;
    EXPECT_EQ(full.outcome.abandoned, c.limit) << shown << full.messages;
    // (The limit's long search only once more, through a window.)
    for (bool tree : {true, false}) {
      if (c.limit) break;
      auto fast = g.parse(c.input, nullptr, true, tree);
      EXPECT_EQ(fast.outcome.accepted, full.outcome.accepted) << shown;
      EXPECT_EQ(fast.outcome.syntaxErrors, full.outcome.syntaxErrors) << shown;
      EXPECT_EQ(fast.messages, full.messages) << shown;
    }
    auto windowed = g.parse(c.input, nullptr, true, false, false);
    EXPECT_EQ(windowed.outcome.syntaxErrors, full.outcome.syntaxErrors) << shown;
    EXPECT_EQ(windowed.messages, full.messages) << shown;
  }
}

// The step limit is counted in 64 bits on every system: with a size_t of
// 32 bits these products wrap, and a 32-bit build would stop parses that a
// 64-bit build runs.
TEST(ParseDriver, CountsTheStepLimitWithoutWrapping) {
  const std::size_t grammar = 3000, tokens = 3000000;
  const StepCount exact = StepCount{tokens + 1} * (4 * grammar + 64) + kBacktrackBase +
                          StepCount{kBacktrackPerToken} * tokens;
  EXPECT_EQ(stepLimitFor(grammar, tokens), exact);
  EXPECT_GT(exact, StepCount{UINT32_MAX});
  // Beyond what any machine holds, the limit stays at its largest value;
  // a 32-bit size_t never gets there, and its largest count doesn't wrap.
  const std::size_t most = static_cast<std::size_t>(-1);
  if (sizeof(std::size_t) >= sizeof(StepCount)) {
    EXPECT_EQ(stepLimitFor(grammar, most), kMaxStepCount);
    EXPECT_EQ(stepLimitFor(most / 4, 1), kMaxStepCount);
  } else {
    EXPECT_GT(stepLimitFor(grammar, most), StepCount{most} * (4 * grammar + 64));
  }
}

// Megabytes of input for a grammar whose measure is large: the same parse
// in the 32-bit build (the Windows suite) as in the 64-bit one.
TEST(ParseDriver, ParsesMegabytesOfInputWithALargeGrammar) {
  std::string text = "%token num = /[0-9]+/ .\nS = { num \";\" } | Long .\nLong = \"+\"";
  for (int i = 0; i < 3000; ++i) text += " \"+\"";
  text += " .\n";
  Compiled c(text);
  std::string input;
  for (int i = 0; i < 1000000; ++i) input += "12;";
  for (bool fastPath : {true, false}) {
    Compiled::Result r = c.parse(input, nullptr, fastPath, false);
    EXPECT_TRUE(r.outcome.accepted) << r.messages;
    EXPECT_EQ(r.outcome.tokens.size(), 2000001u);
  }
}

TEST(ParseDriver, ReadsAnAcceptedInputThroughAWindowOfTokens) {
  Compiled g(
      "%token num = integer .\n"
      "List = \"[\" [ num { \",\" num } ] \"]\" .\n");
  std::string input = "[0";
  for (int i = 1; i < 20000; ++i) input += ", " + std::to_string(i);
  input += "]";
  auto windowed = g.parse(input, nullptr, true, false, false);
  EXPECT_TRUE(windowed.outcome.accepted) << windowed.messages;
  EXPECT_TRUE(windowed.outcome.tokens.empty());  // none kept: the window was dropped
  EXPECT_EQ(windowed.outcome.tokenCount, 40002u);
  auto kept = g.parse(input, nullptr, true, false, true);
  EXPECT_EQ(kept.outcome.tokens.size(), 40002u);
}

// The scanner's keyword index answers what the loaded keyword table's find
// answers, for keywords, their prefixes and extensions, other cases and
// names of other symbols.
TEST(KeywordIndex, AnswersAsTheKeywordTable) {
  Compiled g(
      "%token id = identifier .\n"
      "S = { 'if' id | 'iff' | 'in' | 'i' | 'while' | 'do' | 'done' | 'x_1' } .\n");
  KeywordIndex index(g.loaded);
  KeywordTable* table = g.loaded.getKeywords();
  const std::string longest(40, 'w');
  const char* const words[] = {"if", "iff", "in",   "i", "while", "do",           "done",   "x_1",
                               "iF", "IF",  "ifff", "d", "don",   "whil",         "whiles", "id",
                               "S",  "x_",  "x_12", "_", "doe",   longest.c_str()};
  int keywords = 0;
  for (const char* word : words) {
    const TerminalSymbol* expected = table->find(word);
    const int terminal = expected == nullptr ? 0 : expected->getNumber();
    EXPECT_EQ(index.find(word), terminal) << word;
    keywords += expected != nullptr;
    // Read from a text, where the word ends at the text's end or before a
    // byte that no word holds; folded, it is found as its lower case.
    const TerminalSymbol* folded = table->find(foldKeyword(word).c_str());
    for (const std::string& text : {std::string(word), std::string(word) + "(1"}) {
      const auto* p = reinterpret_cast<const unsigned char*>(text.data());
      const unsigned char* wordEnd = nullptr;
      EXPECT_EQ(index.matchWord(p, p + text.size(), false, &wordEnd), terminal) << text;
      if (terminal != 0) {
        EXPECT_EQ(wordEnd, p + std::strlen(word)) << text;
      }
      EXPECT_EQ(index.matchWord(p, p + text.size(), true, &wordEnd),
                folded == nullptr ? 0 : folded->getNumber())
          << text;
    }
  }
  EXPECT_EQ(keywords, 8);
}

TEST(ParseDriver, RefusesLeftRecursionBeforeParsing) {
  Compiled g("E = E \"+\" 'x' | 'x' .\n", true);
  Diagnostics d("g.syn");
  EXPECT_FALSE(checkParseable(g.loaded, g.spec, g.fullAnalysis, d));
  ASSERT_TRUE(d.hasErrors());
  EXPECT_EQ(d.format(d.all()[0]),
            "g.syn: left recursion: E -> E; a predictive parser can't use it");
}

// Case-insensitive keywords: every spelling parses, the tree and the
// messages show the words as written, and definitions that promise folded
// lookups of a keyword filed in capitals are refused.
TEST(ParseDriver, TakesCaseInsensitiveKeywordsAsWritten) {
  Compiled c(
      "%keywords case-insensitive .\n%token name = identifier .\n"
      "S = { 'BEGIN' name 'End' } .\n");
  Compiled::Result r = c.parse("begin a END Begin b end BeGiN c eNd", nullptr, true, true);
  EXPECT_TRUE(r.outcome.accepted) << r.messages;
  EXPECT_NE(r.tree.find("  'BeGiN'\n  name \"c\"\n  'eNd'\n"), std::string::npos) << r.tree;
  Compiled::Result bad = c.parse("BEGIN End", nullptr, true, false);
  EXPECT_FALSE(bad.outcome.accepted);
  // (The keyword as written, not as filed.)
  EXPECT_NE(bad.messages.find("'End'"), std::string::npos) << bad.messages;
  EXPECT_EQ(bad.messages.find("'end'"), std::string::npos) << bad.messages;

  Compiled plain("S = 'BEGIN' .\n");
  ScannerSpec folded = plain.spec;
  folded.caseInsensitiveKeywords = true;
  Diagnostics d("g.syn");
  EXPECT_FALSE(checkParseable(plain.loaded, folded, plain.fullAnalysis, d));
  ASSERT_TRUE(d.hasErrors());
  EXPECT_EQ(d.format(d.all()[0]),
            "g.syn: the grammar's keyword 'BEGIN' (terminal 3) is not in lower case, so "
            "case-insensitive keywords never find it");
}

#ifdef EXAMPLES_DIR
// A lexical error is one message, and the parse goes on as if the bytes
// were one wrong token: no second message at it, nor at the end when an
// unclosed comment or quoted token swallowed the rest, with or without the
// fast path.
TEST(ParseDriver, GivesOneMessageForEachLexicalErrorOfTheExamples) {
  const struct {
    const char* example;
    const char* input;
    const char* messages;
  } cases[] = {
      {"json", "[tru]", "in:1:2: unknown word \"tru\"\n"},
      {"json", "[nul, 1]", "in:1:2: unknown word \"nul\"\n"},
      {"json", "{\"a\": truex, \"b\": 1}", "in:1:7: unknown word \"truex\"\n"},
      {"json", "[1 tru 2]", "in:1:4: unknown word \"tru\"\n"},
      {"json", "[1.e, 2]", "in:1:2: malformed number \"1.e\"\n"},
      {"json", "[0x, 2]", "in:1:2: malformed number \"0x\"\n"},
      {"json", "[1.5e+]", "in:1:2: malformed number \"1.5e+\"\n"},
      {"json", "[1, --1]", "in:1:5: unexpected character \"-\"\n"},
      {"json", "[@@@, 1]", "in:1:2: unexpected characters \"@@@\"\n"},
      {"json", "[1, \xC3\xA9]", "in:1:5: unexpected character \"\xC3\xA9\"\n"},
      {"json", "[1, \xFF]", "in:1:5: invalid UTF-8 \"\\xFF\" at byte 4\n"},
      {"json", "[true\xC3\xA9, 1]", "in:1:2: unknown word \"true\xC3\xA9\"\n"},
      {"json", "[1, 2] @", "in:1:8: unexpected character \"@\"\n"},
      {"json", "[1 \"a\\q\"]", "in:1:4: malformed string \"\\\"a\\\\q\\\"\"\n"},
      {"json", "[\"abc\n", "in:1:2: malformed string \"\\\"abc\"\n"},
      {"calc", "1 + $ 2;", "in:1:5: unexpected character \"$\"\n"},
      {"calc", "1 + 2x;", "in:1:5: malformed num \"2x\"\n"},
      {"pascal", "program P;\nbegin\n  x := 'abc\nend.\n", "in:3:8: malformed str \"'abc\"\n"},
      {"pascal", "program P;\nbegin\n  x := x { open\nend.\n", "in:3:10: unterminated comment\n"},
      {"pascal", "program P;\nbegin\n  x := 2 $ 3\nend.\n",
       "in:3:10: unexpected character \"$\"\n"},
      {"minilang", "module M;\nbegin\n  x := \"open;\nend M.\n",
       "in:3:8: malformed str \"\\\"open;\"\n"},
      {"minilang", "module M;\nbegin\n  x := x /* open\n", "in:3:10: unterminated comment\n"},
      {"query",
       "select * from st\xE4"
       "dte;\n",
       "in:1:17: invalid UTF-8 \"\\xE4\" at byte 16\n"},
      {"query", "select * from a where x = 1.;\n", "in:1:27: malformed number \"1.\"\n"},
      {"query", "select * from a where x = 'abc\n", "in:1:27: malformed text \"'abc\"\n"},
  };
  for (const auto& c : cases) {
    const std::string file =
        std::string(EXAMPLES_DIR) + "/" + c.example + "/" + c.example + ".grammar";
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    Compiled g(text.str());
    for (bool fast : {true, false}) {
      auto r = g.parse(c.input, nullptr, fast, false, false);
      EXPECT_FALSE(r.outcome.accepted) << c.example << ": " << c.input;
      EXPECT_EQ(r.messages, c.messages) << c.example << ": " << c.input << (fast ? "" : " (slow)");
    }
  }
}
#endif

#ifdef CALC_GRAMMAR
class Calculator : public testing::Test {
 protected:
  void SetUp() override {
    std::ifstream in(CALC_GRAMMAR);
    std::stringstream text;
    text << in.rdbuf();
    grammar = std::make_unique<Compiled>(text.str());
    library = std::make_unique<DllDesc>(CALC_ACTIONS, true);
    ASSERT_TRUE(library->isLoaded());
    std::size_t resolved = 0;
    EXPECT_TRUE(resolveExpansions(grammar->loaded, library.get(), &resolved).empty());
    EXPECT_EQ(resolved, 8u);
  }
  void TearDown() override { grammar->loaded.clearFunctionPointers(); }
  std::unique_ptr<Compiled> grammar;
  std::unique_ptr<DllDesc> library;
};

TEST_F(Calculator, CallsFunctionsInsideOutInInputOrder) {
  auto r = grammar->parse("1+2*3; 2*(3+4); 10-4-3; -(1-3)/4", library.get());
  EXPECT_TRUE(r.outcome.accepted) << r.messages;
  EXPECT_EQ(r.output, "7\n14\n3\n0.5\n");
}

TEST_F(Calculator, StopsAtAFailingFunctionWithItsMessage) {
  auto r = grammar->parse("4; 8/(2-2); 5", library.get());
  EXPECT_FALSE(r.outcome.accepted);
  EXPECT_TRUE(r.outcome.actionFailed);
  EXPECT_EQ(r.output, "4\n");
  EXPECT_EQ(r.messages,
            "in:1:6: expansion function onDivide failed (result 1): division by zero\n");
}

TEST_F(Calculator, CallsTheSameFunctionsOnTheFastPath) {
  for (const char* input : {"1+2*3; 2*(3+4); 10-4-3; -(1-3)/4", "4; 8/(2-2); 5", "1+2; 3+"}) {
    auto fast = grammar->parse(input, library.get(), true);
    auto full = grammar->parse(input, library.get(), false);
    EXPECT_EQ(fast.output, full.output) << input;
    EXPECT_EQ(fast.messages, full.messages) << input;
    EXPECT_EQ(fast.outcome.accepted, full.outcome.accepted) << input;
    EXPECT_EQ(fast.outcome.actionFailed, full.outcome.actionFailed) << input;
  }
}

TEST_F(Calculator, CallsNothingWhenTheInputHasErrors) {
  auto r = grammar->parse("1+2; 3+", library.get());
  EXPECT_FALSE(r.outcome.accepted);
  EXPECT_EQ(r.output, "");
}
#endif

}  // namespace
}  // namespace synlib
