// The EBNF view: helpers folded back into the brackets they were made
// from, so that a production reads as it was written, and helpers are
// named by what they stand for.
#include "ebnf.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "grammar_reader.h"
#include "support/grammar_symbols.h"

namespace synlib {
namespace {

TEST(EbnfView, FoldsHelpersBackIntoTheirBrackets) {
  // Each production as the reader gets it, and as the view gives it back
  // (a one-alternative group without a name is inline, so it stays flat).
  const struct {
    const char* text;
    const char* folded;
  } cases[] = {
      {"S = 'a' [ 'b' | 'c' ] { 'd' 'e' } .", "'a' [ 'b' | 'c' ] { 'd' 'e' }"},
      {"S = ( 'a' | 'b' ) @pair 'c' | .", "( 'a' | 'b' ) @pair 'c' | "},
      {"S = { [ 'a' ] 'b' { 'c' } } @all .", "{ [ 'a' ] 'b' { 'c' } } @all"},
      {"S = ( 'a' 'b' ) 'c' .", "'a' 'b' 'c'"},
      {"S = [ ( 'a' | 'b' ) 'c' ] .", "[ ( 'a' | 'b' ) 'c' ]"},
  };
  for (const auto& c : cases) {
    Diagnostics d("g");
    GrammarText t = readGrammarText(c.text, d);
    ASSERT_FALSE(d.hasErrors()) << c.text;
    EbnfView view(t.grammar);
    EXPECT_EQ(view.text(view.production(t.grammar.start)), c.folded) << c.text;
  }
}

TEST(EbnfView, NamesHelpersByWhatTheyStandFor) {
  Diagnostics d("g");
  GrammarText t = readGrammarText(
      "S = 'x' [ 'a' ] T .\n"
      "T = { 'b' | 'c' 'd' } ( 'e' | 'f' ) .\n",
      d);
  ASSERT_FALSE(d.hasErrors());
  const Grammar& g = t.grammar;
  EbnfView view(g);
  std::map<std::string, int> helpers;
  for (int n : g.nonTerminals())
    if (g.at(n).helper) helpers[g.at(n).name] = n;
  ASSERT_EQ(helpers.size(), 3u);
  int option = helpers["_S_1"], repeat = helpers["_T_1"], group = helpers["_T_2"];
  EXPECT_EQ(view.kindOf(option), HelperKind::kOption);
  EXPECT_EQ(view.kindOf(repeat), HelperKind::kRepeat);
  EXPECT_EQ(view.kindOf(group), HelperKind::kGroup);
  EXPECT_EQ(view.kindOf(g.start), HelperKind::kNone);
  int productionT = 0;
  for (int n : g.nonTerminals())
    if (g.at(n).name == "T") productionT = n;
  EXPECT_EQ(view.ownerOf(repeat), productionT);
  EXPECT_EQ(view.ownerOf(group), productionT);
  EXPECT_EQ(view.ownerOf(option), g.start);
  EXPECT_EQ(view.describe(option), "the option [ 'a' ] of S at 1:9");
  EXPECT_EQ(view.describe(repeat), "the repetition { 'b' | 'c' 'd' } of T at 2:5");
  EXPECT_EQ(view.describe(group), "the group ( 'e' | 'f' ) of T at 2:23");
  EXPECT_EQ(view.describe(g.start), "S");
  // A helper's rules as alternatives of the construct, the empty one named.
  EXPECT_EQ(view.ruleText(repeat, 2), "'c' 'd'");
  EXPECT_EQ(view.ruleText(repeat, 3), "ending it");
  EXPECT_EQ(view.ruleText(option, 2), "leaving it out");
  EXPECT_EQ(view.ruleText(g.start, 1), "'x' [ 'a' ] T");
}

// A hand-made compiled file may name one helper from several elements.
// Such a helper stays a symbol: folded at each use, a chain of 40 helpers
// that each name the one below twice would be copied 2^40 times. A helper
// of one use still folds.
TEST(EbnfView, KeepsAHelperOfSeveralUsesAsASymbol) {
  Grammar g;
  addSymbol(g, kEndTerminal, kEndName, {});
  addSymbol(g, kEmptyTerminal, kEmptyName, {});
  addSymbol(g, 3, "x", {});
  constexpr int kChain = 40;
  const int top = kFirstNonTerminalNumber + kChain;
  addSymbol(g, kFirstNonTerminalNumber, "S", {{top}});
  addSymbol(g, kFirstNonTerminalNumber + 1, "_h1", {{3}, {3, 3}});
  for (int k = 2; k <= kChain; ++k) {
    const int below = kFirstNonTerminalNumber + k - 1;
    addSymbol(g, kFirstNonTerminalNumber + k, "_h" + std::to_string(k), {{below, below}});
  }
  g.start = kFirstNonTerminalNumber;
  EbnfView view(g);
  EXPECT_EQ(view.text(view.production(g.start)), "( _h39 _h39 )");
  EXPECT_EQ(view.describe(top), "the group ( _h39 _h39 ) of S");
  EXPECT_EQ(view.describe(kFirstNonTerminalNumber + 1), "the group ( x | x x ) of S");
  EXPECT_EQ(view.ruleText(kFirstNonTerminalNumber + 2, 1), "_h1 _h1");
}

}  // namespace
}  // namespace synlib
