// The LL(1) analysis: FIRST and FOLLOW sets, the table, conflicts with
// their kinds and shortest inputs, and the grammar problems it diagnoses.
#include "analysis.h"

#include <gtest/gtest.h>

#include <string>

#include "grammar_reader.h"
#include "report.h"

namespace synlib {
namespace {

// Keeps the grammar beside its analysis because the analysis speaks in symbol numbers, which the
// tests turn back into names through the grammar. The "g" given to the collector is the prefix of
// the expected messages, as in "g:2:5:".
struct Analysed {
  GrammarText text;
  Analysis analysis;
  Diagnostics messages{"g"};
};

// Reads, analyses and reports in one go. A reading error is recorded with EXPECT, not ASSERT,
// since an ASSERT needs a void function; the work then goes on with whatever was read.
Analysed analyse(const std::string& grammar, bool strict = false) {
  Analysed a;
  // A collector of its own for the reader, so that `a.messages` holds only what reportProblems
  // adds and a test can require it to be empty.
  Diagnostics d("g");
  a.text = readGrammarText(grammar, d);
  EXPECT_FALSE(d.hasErrors()) << (d.all().empty() ? "" : d.format(d.all()[0]));
  a.analysis = analyze(a.text.grammar);
  const Grammar& g = a.text.grammar;
  reportProblems(
      g, a.analysis,
      [&](int t) {
        // The sample text of a token: a keyword's name as it stands, any other name without its
        // first and last character, so "+" with its quotes becomes a bare plus sign.
        return g.at(t).keyword ? g.at(t).name : g.at(t).name.substr(1, g.at(t).name.size() - 2);
      },
      strict, a.messages);
  return a;
}

// Searches the slots from 1 upwards. An unknown name fails the test but doesn't stop it: the
// caller goes on with 0.
int number(const Grammar& g, const std::string& name) {
  for (int n = 1; n < kSlots; ++n)
    if (g.has(n) && g.at(n).name == name) return n;
  ADD_FAILURE() << "no symbol " << name;
  return 0;
}

// The names come in ascending order of terminal number, joined by single blanks, so the expected
// strings must list $end and the tokens in that order.
std::string setText(const Grammar& g, const TerminalSet& set) {
  std::string out;
  for (int t = 1; t < kFirstNonTerminalNumber; ++t)
    if (set.test(t)) out += (out.empty() ? "" : " ") + g.at(t).name;
  return out;
}

std::string allMessages(const Diagnostics& d) {
  std::string out;
  for (const Diagnostic& m : d.all()) out += d.format(m) + "\n";
  return out;
}

// The classic expression grammar, in BNF, with its textbook sets.
constexpr const char* kExpressions =
    "E = T E2 .\n"
    "E2 = \"+\" T E2 | .\n"
    "T = F T2 .\n"
    "T2 = \"*\" F T2 | .\n"
    "F = \"(\" E \")\" | 'i'@x .\n";

TEST(Analysis, ComputesFirstAndFollowOfTheClassicGrammar) {
  Analysed a = analyse(
      "E = T E2 .\nE2 = \"+\" T E2 | .\nT = F T2 .\nT2 = \"*\" F T2 | .\nF = \"(\" E \")\" | \"-\" "
      ".\n");
  const Grammar& g = a.text.grammar;
  const Analysis& s = a.analysis;
  auto first = [&](const char* n) { return setText(g, s.first[number(g, n)]); };
  auto follow = [&](const char* n) { return setText(g, s.follow[number(g, n)]); };
  EXPECT_EQ(first("E"), "\"(\" \"-\"");
  EXPECT_EQ(first("E2"), "\"+\"");
  EXPECT_EQ(first("T2"), "\"*\"");
  // $end is there because E is the start symbol, and ")" because F wraps E in parentheses.
  EXPECT_EQ(follow("E"), "$end \")\"");
  EXPECT_EQ(follow("E2"), "$end \")\"");
  // "+" comes from FIRST of E2; as E2 can be empty, whatever follows E follows T too, which adds
  // $end and ")".
  EXPECT_EQ(follow("T"), "$end \"+\" \")\"");
  EXPECT_EQ(follow("F"), "$end \"+\" \"*\" \")\"");
  EXPECT_TRUE(s.nullable[number(g, "E2")]);
  EXPECT_FALSE(s.nullable[number(g, "E")]);
  EXPECT_TRUE(s.conflicts.empty());
  // E2's empty rule (2) stands in the cells of its FOLLOW set.
  const auto& cells = s.table.at(number(g, "E2"));
  std::string table;
  // Reading only the first rule of a cell is enough here: the grammar has no conflicts, so no cell
  // holds a second one.
  for (const TableCell& c : cells)
    table += g.at(c.terminal).name + ":" + std::to_string(c.rules[0]) + " ";
  EXPECT_EQ(table, "$end:2 \"+\":1 \")\":2 ");
  EXPECT_TRUE(a.messages.all().empty()) << allMessages(a.messages);
}

TEST(Analysis, ClassifiesConflictsAndFindsShortestInputs) {
  struct Case {
    const char* grammar;
    const char* nonTerminal;
    const char* terminal;
    ConflictKind kind;
    const char* example;  // the sample texts joined by blanks
  };
  // In the second case, after x the a may enter the option of A or follow it, so "x a" is the
  // shortest input. The option is a non-terminal of its own, _A_1, and the conflict is filed under
  // that name. In the third case both alternatives of A can be empty, so y selects either.
  const Case cases[] = {
      {"S = 'a' 'b' | 'a' 'c' .\n", "S", "a", ConflictKind::kFirstFirst, "a"},
      {"S = 'x' A 'a' .\nA = [ 'a' ] .\n", "_A_1", "a", ConflictKind::kFirstFollow, "x a"},
      {"S = 'x' A 'y' .\nA = [ 'a' ] | [ 'b' ] .\n", "A", "y", ConflictKind::kFollowFollow, "x y"},
      // The lookahead reaches the cell only through what follows A.
      {"S = 'p' 'q' B 'e' | 'r' .\nB = 'z' A .\nA = [ 'e' ] .\n", "_A_1", "e",
       ConflictKind::kFirstFollow, "p q z e"},
  };
  for (const Case& c : cases) {
    Analysed a = analyse(c.grammar);
    const Grammar& g = a.text.grammar;
    // ASSERT, because the next line takes the first conflict and must not do so from an empty
    // list.
    ASSERT_EQ(a.analysis.conflicts.size(), 1u) << c.grammar;
    const Conflict& conflict = a.analysis.conflicts[0];
    EXPECT_EQ(g.at(conflict.nonTerminal).name, c.nonTerminal) << c.grammar;
    EXPECT_EQ(g.at(conflict.terminal).name, c.terminal) << c.grammar;
    EXPECT_EQ(conflict.kind, c.kind) << c.grammar;
    // Holds for each case, as every conflicting non-terminal has exactly two alternatives,
    // numbered from 1.
    EXPECT_EQ(conflict.rules, (std::vector<int>{1, 2})) << c.grammar;
    ASSERT_TRUE(conflict.reachable);
    std::string example;
    for (int t : conflict.example) example += (example.empty() ? "" : " ") + g.at(t).name;
    EXPECT_EQ(example, c.example) << c.grammar;
  }
}

TEST(Analysis, ReportsConflictsWithRulesKindAndExample) {
  Analysed warn = analyse("S = 'x' A 'a' .\nA = [ 'a' ] .\n");
  // The place 2:5 is the opening bracket of the option, the fifth column of the second line. The
  // comparison is of the whole text, so notes and their order count as well.
  EXPECT_EQ(allMessages(warn.messages),
            "g:2:5: warning: LL(1) conflict (FIRST/FOLLOW) in the option [ 'a' ] of A at 2:5 on "
            "'a': alternative 1 ('a') and leaving it out\n"
            "g:2:5: note: shortest input reaching it: x a\n"
            "g:2:5: note: to declare it as meant: %expect A 'a' .\n");
  // The same grammar again: strict turns the conflict from a warning into an error.
  Analysed strict = analyse("S = 'x' A 'a' .\nA = [ 'a' ] .\n", true);
  EXPECT_TRUE(strict.messages.hasErrors());
  // The conflicting cell keeps both rules, for the file.
  const auto& cells = warn.analysis.table.at(number(warn.text.grammar, "_A_1"));
  bool found = false;
  for (const TableCell& c : cells)
    if (c.rules.size() == 2) found = true;
  EXPECT_TRUE(found);
}

// Declared conflicts: a right count or the named ones silence their
// conflicts, also under --strict; a wrong count or a named conflict that
// doesn't occur is an error, and undeclared ones are reported as before.
TEST(Analysis, AcceptsDeclaredConflictsAndRefusesWrongDeclarations) {
  // Two conflicts: the option of A on 'a' and the repetition of B on 'b'.
  const std::string grammar =
      "S = 'x' A 'a' B 'b' .\n"
      "A = [ 'a' ] .\n"
      "B = { 'b' } .\n";
  struct Case {
    const char* declarations;
    bool strict;
    bool errors;
    const char* messages;  // the messages that are no notes, each up to its " on "
  };
  const Case cases[] = {
      {"%expect 2 .\n", true, false, ""},
      {"%expect A 'a' .\n%expect B 'b' .\n", true, false, ""},
      {"%expect 1 .\n", false, true,
       "g:2:5: warning: LL(1) conflict (FIRST/FOLLOW) in the option [ 'a' ] of A at 2:5\n"
       "g:3:5: warning: LL(1) conflict (FIRST/FOLLOW) in the repetition { 'b' } of B at 3:5\n"
       "g:4:1: %expect 1: the grammar has 2 LL(1) conflicts\n"},
      {"%expect A 'a' .\n", true, true,
       "g:3:5: LL(1) conflict (FIRST/FOLLOW) in the repetition { 'b' } of B at 3:5\n"},
      {"%expect A 'a' .\n", false, false,
       "g:3:5: warning: LL(1) conflict (FIRST/FOLLOW) in the repetition { 'b' } of B at 3:5\n"},
      {"%expect 2 .\n%expect S 'x' .\n", false, true, "g:5:1: %expect: S has no LL(1) conflict\n"},
  };
  for (const Case& c : cases) {
    // One collector serves reading and reporting here, so the check after reading must pass before
    // the later messages can be taken as those of reportProblems.
    Diagnostics d("g");
    GrammarText text = readGrammarText(grammar + c.declarations, d);
    ASSERT_FALSE(d.hasErrors()) << c.declarations;
    Analysis analysis = analyze(text.grammar);
    reportProblems(
        text.grammar, analysis, [&](int t) { return text.grammar.at(t).name; }, c.strict, d,
        text.declared);
    d.sortByLocation();
    std::string messages;
    for (const Diagnostic& m : d.all()) {
      if (m.severity == Severity::kNote) continue;
      std::string line = d.format(m);
      // A message without " on " is kept whole: find then answers npos, and substr takes
      // everything up to the end.
      messages += line.substr(0, line.find(" on ")) + "\n";
    }
    EXPECT_EQ(messages, c.messages) << c.declarations;
    EXPECT_EQ(d.hasErrors(), c.errors) << c.declarations;
  }
}

TEST(Analysis, FindsLeftRecursionOfEveryKind) {
  struct Case {
    const char* grammar;
    const char* message;
  };
  // In the last case S may skip its option and start with T, whose repetition starts with S again,
  // so the chain passes through the repetition as a step of its own.
  const Case cases[] = {
      {"E = E \"+\" 'x' | 'x' .\n", "g:1:1: left recursion: E -> E"},
      {"A = B 'a' | 'a' .\nB = C 'b' .\nC = A 'c' | 'c' .\n",
       "g:1:1: left recursion: A -> B -> C -> A"},
      // Hidden behind a prefix that can derive nothing.
      {"A = N A 'x' | 'y' .\nN = [ 'n' ] .\n", "g:1:1: left recursion: A -> A"},
      {"S = { [ 'a' ] } .\n",
       "g:1:5: left recursion: the repetition { [ 'a' ] } of S at 1:5 can repeat without reading "
       "input (its body can derive the empty text)"},
      {"S = [ 'b' ] T | 'd' .\nT = { S 'c' } 'e' .\n",
       "g:1:1: left recursion: S -> T -> the repetition { S 'c' } of T at 2:5 -> S"},
  };
  for (const Case& c : cases) {
    Analysed a = analyse(c.grammar);
    std::string messages = allMessages(a.messages);
    // Looks for the message among the others, since one grammar may give several.
    EXPECT_NE(messages.find(c.message), std::string::npos) << messages;
    EXPECT_TRUE(a.messages.hasErrors());
  }
}

TEST(Analysis, DiagnosesUnproductiveAndUnreachableNonTerminals) {
  // L has no alternative without another L inside, so it never comes to an end, yet S stays
  // productive through 'x'. The first finding is an error, the second a warning.
  Analysed a = analyse(
      "S = 'x' | L .\n"
      "L = \"(\" L \")\" .\n"
      "Lost = 'y' .\n");
  std::string messages = allMessages(a.messages);
  EXPECT_NE(messages.find("g:2:1: L derives no finite input"), std::string::npos) << messages;
  EXPECT_NE(messages.find("g:3:1: warning: Lost is unreachable from the start symbol S"),
            std::string::npos)
      << messages;
}

TEST(Analysis, WritesTheReport) {
  Analysed a = analyse(kExpressions);
  std::ostringstream out;
  writeReport(a.text.grammar, a.analysis, out);
  std::string report = out.str();
  // Only fragments of the report are compared, with their indentation and line ends, so other
  // sections can change without touching this test.
  EXPECT_NE(report.find("  E2  (nullable)\n    FIRST:  \"+\"\n    FOLLOW: $end \")\"\n"),
            std::string::npos)
      << report;
  EXPECT_NE(report.find("  F\n    \"(\" -> 1\n    'i' -> 2\n"), std::string::npos) << report;
}

TEST(Analysis, StaysBoundedOnLongExamples) {
  // Each level doubles the shortest text: the example is cut, not built whole.
  std::string grammar = "S = A0 'x' [ 'x' ] .\n";
  // A0 is A1 twice, A1 is A2 twice, and so on down to A40, a single y: the shortest text of A0 has
  // 2 to the power 40 tokens, about a million million.
  for (int i = 0; i < 40; ++i)
    grammar += "A" + std::to_string(i) + " = A" + std::to_string(i + 1) + " A" +
               std::to_string(i + 1) + " .\n";
  grammar += "A40 = 'y' .\n";
  // Top puts an 'x' behind S, which ends in an optional 'x'. That makes the conflict, and an input
  // reaching it must first get past all of A0.
  Analysed a = analyse("Top = S 'x' .\n" + grammar);
  ASSERT_FALSE(a.analysis.conflicts.empty());
  const Conflict& c = a.analysis.conflicts[0];
  EXPECT_TRUE(c.exampleCut);
  // The bound leaves room for one token beyond kMaxExampleTokens.
  EXPECT_LE(c.example.size(), kMaxExampleTokens + 1);
}

}  // namespace
}  // namespace synlib
