// The builder functions: the symbol table that initTables makes, the
// checks of addSymbol, addRuleFactor and addParsingTableEntry (each refusal
// changes nothing), keyword names, and createSymbol on a caller's array.
#include <gtest/gtest.h>

#include <string>

#include "grammar_support.h"
#include "synlib.h"
#include "tables/frame.h"
#include "tables/heap_faults.h"

namespace {

using grammar_test::describeGrammar;
using grammar_test::describeKeywords;

// The builder's grammar as text: symbols, rules, cells and keywords.
std::string snapshot() {
  // Both tables are fetched anew on each call, so after a second initTables the text describes the
  // new grammar. Two snapshots with equal text are what these tests take as "nothing changed".
  return describeGrammar(builderSymbols()) + describeKeywords(builderKeywords());
}

// Each test starts from the empty tables its own initTables call makes, whatever earlier tests in
// the process entered. Because that call doesn't release the previous tables, live allocations are
// compared only as differences within a test, never with zero.
class BuilderTest : public ::testing::Test {
 protected:
  // A fatal failure here keeps googletest from running the test body, which would otherwise index
  // tables that may not exist.
  void SetUp() override { ASSERT_EQ(initTables(), 0); }
  // The array is looked up on every call, so the answer follows a table replaced by initTables.
  // The number isn't checked and must lie inside the array.
  Symbol* slot(int number) const { return builderSymbols()[number]; }
  // The cast is unchecked: the number must be that of a filled slot from 400 up, since a lower
  // slot holds a terminal.
  NonTerminalSymbol* nonTerminal(int number) const {
    return static_cast<NonTerminalSymbol*>(slot(number));
  }
  // A call that must be refused without changing anything.
  template <class Call>
  void expectRefused(Call call, const char* what) {
    // The two measures complement each other: the text shows a changed symbol, rule, cell or
    // keyword, while the live count shows an allocation left behind that no table refers to.
    std::string before = snapshot();
    unsigned long live = gramLiveAllocations();
    EXPECT_EQ(call(), 1) << what;
    EXPECT_EQ(snapshot(), before) << what;
    EXPECT_EQ(gramLiveAllocations(), live) << what;
  }
};

TEST_F(BuilderTest, InitTablesMakesEmptyTablesAndASecondCallStartsAgain) {
  Symbol** first = builderSymbols();
  ASSERT_NE(first, nullptr);
  ASSERT_NE(builderKeywords(), nullptr);
  // ASSERT rather than EXPECT, so that an array left unfilled gives one failure and not one for
  // every slot.
  for (int n = 0; n < kSymbolSlots; ++n) ASSERT_EQ(first[n], nullptr) << n;
  EXPECT_EQ(builderKeywords()->getTotal(), 0u);
  ASSERT_EQ(addSymbol(12, "if", true), 0);
  KeywordTable* firstKeywords = builderKeywords();

  ASSERT_EQ(initTables(), 0);
  // The old tables are still allocated at this point, so new ones can't happen to have the same
  // addresses; differing pointers do prove that new tables were made.
  EXPECT_NE(builderSymbols(), first);
  EXPECT_NE(builderKeywords(), firstKeywords);
  EXPECT_EQ(slot(12), nullptr);
  EXPECT_EQ(builderKeywords()->find("if"), nullptr);
  EXPECT_EQ(addSymbol(12, "if", true), 0);  // the new grammar is empty
  // The old tables are not released: the old symbol still answers.
  EXPECT_STREQ(first[12]->getName(), "if");
  EXPECT_EQ(firstKeywords->find("if"), first[12]);
}

TEST_F(BuilderTest, InitTablesKeepsTheOldTablesWhenTheHeapGivesOut) {
  ASSERT_EQ(addSymbol(12, "if", true), 0);
  Symbol** symbols = builderSymbols();
  KeywordTable* keywords = builderKeywords();
  // initTables needs both allocations. With nth = 2 the first has already succeeded and must be
  // given back before the refusal, or the live count would end one too high. The old pointers must
  // stay in place in both cases.
  for (unsigned long nth : {1ul, 2ul}) {
    unsigned long live = gramLiveAllocations();
    gramFailAt(nth, false);
    EXPECT_EQ(initTables(), 1) << nth;
    // The fault is cleared before the checks, so that none of them can run into it.
    gramFailAt(0, false);
    EXPECT_EQ(builderSymbols(), symbols);
    EXPECT_EQ(builderKeywords(), keywords);
    EXPECT_EQ(gramLiveAllocations(), live);
  }
}

TEST_F(BuilderTest, AddSymbolNumbersAndKinds) {
  const struct {
    int number;
    int result;
    // Read only for rows whose result is 0; in the refused rows it is a filler.
    int terminal;  // when entered
  } cases[] = {
      {2000, 1, 0}, {-1, 1, 0},  {0, 1, 0},   {70000, 1, 0},
      {1, 0, 1},    {399, 0, 1}, {400, 0, 0}, {1999, 0, 0},
  };
  for (const auto& c : cases) {
    std::string name = "s" + std::to_string(c.number);
    // Refused numbers must leave the loop here: the lines below index the array with the number,
    // and -1 or 70000 would fall outside it.
    if (c.result == 1) {
      expectRefused([&] { return addSymbol(c.number, name.c_str(), false); }, name.c_str());
      continue;
    }
    ASSERT_EQ(addSymbol(c.number, name.c_str(), false), 0) << c.number;
    ASSERT_NE(slot(c.number), nullptr);
    EXPECT_EQ(slot(c.number)->isTerminal(), c.terminal) << c.number;
    EXPECT_EQ(slot(c.number)->getNumber(), c.number);
    EXPECT_EQ(std::string(slot(c.number)->getName()), name);
  }
  EXPECT_EQ(slot(0), nullptr);
}

TEST_F(BuilderTest, ATakenSlotIsRefusedWhateverTheName) {
  ASSERT_EQ(addSymbol(30, "first", false), 0);
  ASSERT_EQ(addSymbol(500, "First", false), 0);
  // The same name, another name and an empty one: the filled slot alone decides. The calls on slot
  // 30 also ask for a keyword, so the snapshot would show a name filed in the keyword table before
  // the refusal.
  for (const char* name : {"first", "other", ""}) {
    expectRefused([&] { return addSymbol(30, name, true); }, name);
    expectRefused([&] { return addSymbol(500, name, false); }, name);
  }
  EXPECT_STREQ(slot(30)->getName(), "first");
  EXPECT_FALSE(slot(30)->isKeyword());
  // Slot 31 is free, which leaves the null name as the only ground for refusing.
  expectRefused([] { return addSymbol(31, nullptr, false); }, "null name");
}

TEST_F(BuilderTest, NoTerminalTakesAKeywordsName) {
  // The keyword has to come first, because a new terminal's name is compared with the keyword
  // table only. The "num" lines show the other order: two plain terminals share the name, a
  // keyword may still take it, and from then on a further terminal is refused.
  ASSERT_EQ(addSymbol(12, "if", true), 0);
  expectRefused([] { return addSymbol(13, "if", false); }, "terminal 'if'");
  expectRefused([] { return addSymbol(399, "if", true); }, "keyword 'if'");
  EXPECT_EQ(addSymbol(400, "if", false), 0);  // non-terminal names aren't compared
  EXPECT_EQ(addSymbol(14, "If", true), 0);    // bytes, not letters

  // Terminals that aren't keywords are not in the keyword table.
  ASSERT_EQ(addSymbol(5, "num", false), 0);
  EXPECT_EQ(addSymbol(6, "num", false), 0);
  EXPECT_EQ(addSymbol(7, "num", true), 0);
  expectRefused([] { return addSymbol(8, "num", false); }, "'num' now a keyword");
}

TEST_F(BuilderTest, KeywordNamesAgreeInTheirFirstFortyCharacters) {
  const std::string forty(40, 'w');
  // Both 43-character names share their first 40, so the second counts as a repeat, and so does
  // the bare 40. The 39-character name differs from them by its length and is entered.
  ASSERT_EQ(addSymbol(20, (forty + "one").c_str(), true), 0);
  expectRefused([&] { return addSymbol(21, (forty + "two").c_str(), true); }, "keyword");
  expectRefused([&] { return addSymbol(22, forty.c_str(), false); }, "terminal");
  EXPECT_EQ(addSymbol(23, forty.substr(0, 39).c_str(), true), 0);
  EXPECT_EQ(builderKeywords()->find(forty.c_str()), slot(20));
}

TEST_F(BuilderTest, OnlyKeywordTerminalsEnterTheKeywordTable) {
  ASSERT_EQ(addSymbol(12, "while", true), 0);
  ASSERT_EQ(addSymbol(13, "ident", false), 0);
  // The keyword flag is passed for a non-terminal on purpose: the number 450 decides the kind, the
  // flag is dropped, and the total stays at the one real keyword.
  ASSERT_EQ(addSymbol(450, "Block", true), 0);
  EXPECT_EQ(builderKeywords()->find("while"), slot(12));
  EXPECT_TRUE(slot(12)->isKeyword());
  EXPECT_EQ(builderKeywords()->find("ident"), nullptr);
  EXPECT_EQ(builderKeywords()->find("Block"), nullptr);
  EXPECT_FALSE(slot(450)->isKeyword());
  EXPECT_EQ(slot(450)->isTerminal(), 0);
  EXPECT_EQ(builderKeywords()->getTotal(), 1u);
}

TEST_F(BuilderTest, AddRuleFactorChecksNumbersAndSlots) {
  ASSERT_EQ(addSymbol(5, "x", false), 0);
  ASSERT_EQ(addSymbol(399, "last", false), 0);
  ASSERT_EQ(addSymbol(400, "S", false), 0);
  // Each row is wrong in one number while the other two would be accepted, so a refusal points to
  // one check.
  const struct {
    int nonTerminal;
    int rule;
    int element;
  } refused[] = {
      {399, 1, 5},                                                // a terminal's number
      {2000, 1, 5},    {-400, 1, 5},   {401, 1, 5},               // empty slot
      {400, 1, -1},    {400, 1, 2000}, {400, 1, 6}, {400, 1, 0},  // slot 0 never holds a symbol
      {400, 0, 5},                                                // rule number 0
      {400, 65536, 5},                                            // low 16 bits 0
  };
  for (const auto& c : refused) {
    // The label is a temporary string whose c_str() stays valid until the end of the full
    // expression, that is, for the whole expectRefused call.
    expectRefused([&] { return addRuleFactor(c.nonTerminal, c.rule, c.element, "f"); },
                  (std::to_string(c.nonTerminal) + "/" + std::to_string(c.rule) + "/" +
                   std::to_string(c.element))
                      .c_str());
  }
  EXPECT_EQ(addRuleFactor(400, 1, 5, "f"), 0);
  EXPECT_EQ(addRuleFactor(400, 65537, 400, ""), 0);  // low 16 bits: rule 1
  EXPECT_EQ(addRuleFactor(400, 1, 399, nullptr), 0);
  // The three accepted calls all extend rule 1, in call order. A null expansion name reads back
  // just like an empty one, and a rule may contain its own non-terminal.
  EXPECT_EQ(describeGrammar(builderSymbols()),
            "symbol 5 #5 'x' terminal\n"
            "symbol 399 #399 'last' terminal\n"
            "symbol 400 #400 'S' nonterminal\n"
            "  rule 1 #1: 5(f) 400() 399()\n");
}

TEST_F(BuilderTest, AddRuleFactorCutsLongExpansionNames) {
  ASSERT_EQ(addSymbol(5, "x", false), 0);
  ASSERT_EQ(addSymbol(400, "S", false), 0);
  const std::string forty(40, 'f');
  ASSERT_EQ(addRuleFactor(400, 1, 5, (forty + "gh").c_str()), 0);
  unsigned short ruleNumber = 1;
  int position = 1;
  unsigned short symbol = 0;
  // One place more than kNameMax leaves room for the terminating NUL. The '#' filling makes a
  // character that getNextPrule failed to write show up in the comparison.
  std::vector<char> buffer(kNameMax + 1, '#');
  nonTerminal(400)->getNextPrule(&ruleNumber, &position, &symbol, buffer.data());
  EXPECT_EQ(std::string(buffer.data()), forty);
}

TEST_F(BuilderTest, RuleNumbersAreResolvedByPosition) {
  // Rules numbered 1 and 3 stand at positions 1 and 2: a cell given rule 2
  // refers to the rule numbered 3, and one given 3 finds no rule.
  ASSERT_EQ(addSymbol(5, "x", false), 0);
  ASSERT_EQ(addSymbol(6, "y", false), 0);
  ASSERT_EQ(addSymbol(400, "S", false), 0);
  ASSERT_EQ(addRuleFactor(400, 1, 5, ""), 0);
  ASSERT_EQ(addRuleFactor(400, 3, 6, ""), 0);
  // Both calls answer 0, so the result doesn't tell a cell that was made from one that was
  // dropped; only the lookups below show the difference.
  EXPECT_EQ(addParsingTableEntry(400, 6, 2), 0);
  EXPECT_EQ(addParsingTableEntry(400, 5, 3), 0);
  EXPECT_EQ(nonTerminal(400)->lookupMTab(6), nonTerminal(400)->getPrule(2));
  EXPECT_EQ(nonTerminal(400)->getPrule(2)->getNumber(), 3);
  EXPECT_EQ(nonTerminal(400)->lookupMTab(5), nullptr);
}

TEST_F(BuilderTest, AddParsingTableEntryChecksNumbersAndSlots) {
  ASSERT_EQ(addSymbol(7, "t", false), 0);
  ASSERT_EQ(addSymbol(399, "u", false), 0);
  ASSERT_EQ(addSymbol(400, "S", false), 0);
  ASSERT_EQ(addSymbol(401, "T", false), 0);
  // Numbered 1 to 3 without a gap, so here a rule's number and its position are the same.
  for (int r = 1; r <= 3; ++r) ASSERT_EQ(addRuleFactor(400, r, 7, ""), 0);
  // There is no rule column, because a missing rule is no ground for refusal, as the calls after
  // the loop show. Every row passes rule 1, which non-terminal 400 has.
  const struct {
    int nonTerminal;
    int terminal;
  } refused[] = {
      {399, 7},    {2000, 7}, {-1, 7},     {402, 7},  // empty non-terminal slot
      {402, 2000}, {400, -1}, {400, 2000}, {400, 8}, {400, 0},
  };
  for (const auto& c : refused) {
    expectRefused([&] { return addParsingTableEntry(c.nonTerminal, c.terminal, 1); },
                  (std::to_string(c.nonTerminal) + "/" + std::to_string(c.terminal)).c_str());
  }
  // A rule number that names no rule: accepted, nothing added.
  std::string before = snapshot();
  EXPECT_EQ(addParsingTableEntry(400, 7, 7), 0);
  EXPECT_EQ(addParsingTableEntry(400, 7, 0), 0);
  EXPECT_EQ(snapshot(), before);

  EXPECT_EQ(addParsingTableEntry(400, 7, 1), 0);
  EXPECT_EQ(addParsingTableEntry(400, 7, 2), 0);        // a second cell, not merged
  EXPECT_EQ(addParsingTableEntry(400, 401, 3), 0);      // any filled slot as lookahead
  EXPECT_EQ(addParsingTableEntry(400, 399, 65537), 0);  // low 16 bits: rule 1
  EXPECT_EQ(addParsingTableEntry(401, 7, 1), 0);        // a rule-less non-terminal: nothing
  // Cells are listed in the order of the calls, 401 before 399, not by lookahead. Symbol 401 shows
  // no cell because it has no rule to refer to.
  EXPECT_EQ(describeGrammar(builderSymbols()),
            "symbol 7 #7 't' terminal\n"
            "symbol 399 #399 'u' terminal\n"
            "symbol 400 #400 'S' nonterminal\n"
            "  rule 1 #1: 7()\n"
            "  rule 2 #2: 7()\n"
            "  rule 3 #3: 7()\n"
            "  cell 7 -> 1\n"
            "  cell 7 -> 2\n"
            "  cell 401 -> 3\n"
            "  cell 399 -> 1\n"
            "symbol 401 #401 'T' nonterminal\n");
  // Of the two cells for lookahead 7 the earlier one answers. This differs from loadMtab, which
  // merges a second rule for the same terminal into an ambiguous rule.
  EXPECT_EQ(nonTerminal(400)->lookupMTab(7), nonTerminal(400)->getPrule(1));
}

// createSymbol works only on the array and keyword table it is given, so these tests need neither
// the fixture nor initTables.
TEST(CreateSymbolTest, FillsACallersArrayAndKeywordTable) {
  grammar_test::LoadedGrammar g;
  ASSERT_EQ(createSymbol(g.symbols, g.keywords, 3, "kw", true), 0);
  ASSERT_EQ(createSymbol(g.symbols, g.keywords, 4, "plain", false), 0);
  ASSERT_EQ(createSymbol(g.symbols, g.keywords, 400, "NT", true), 0);  // flag ignored
  EXPECT_EQ(g.keywords->find("kw"), g.symbols[3]);
  EXPECT_EQ(g.keywords->find("plain"), nullptr);
  EXPECT_EQ(g.keywords->find("NT"), nullptr);
  EXPECT_EQ(g.keywords->getTotal(), 1u);
  EXPECT_EQ(describeGrammar(g.symbols),
            "symbol 3 #3 'kw' keyword\n"
            "symbol 4 #4 'plain' terminal\n"
            "symbol 400 #400 'NT' nonterminal\n");
  // createSymbol tests nothing: a keyword name may be filed twice.
  ASSERT_EQ(createSymbol(g.symbols, g.keywords, 5, "kw", true), 0);
  // The symbol filed first keeps answering the lookup, though the total counts both.
  EXPECT_EQ(g.keywords->find("kw"), g.symbols[3]);
  EXPECT_EQ(g.keywords->getTotal(), 2u);
}

TEST(CreateSymbolTest, AnExhaustedHeapStoresNothing) {
  grammar_test::LoadedGrammar g;
  // A keyword takes the symbol, then the bucket record and its item array.
  for (unsigned long nth = 1; nth <= 3; ++nth) {
    // With nth = 2 the symbol already exists when the bucket record fails, and with nth = 3 both
    // exist when the item array fails. Whatever was made must be released again, and the bucket
    // must not stay behind empty.
    unsigned long live = gramLiveAllocations();
    gramFailAt(nth, false);
    EXPECT_EQ(createSymbol(g.symbols, g.keywords, 3, "kw", true), 1) << nth;
    gramFailAt(0, false);
    EXPECT_EQ(g.symbols[3], nullptr);
    EXPECT_EQ(g.keywords->getTotal(), 0u);
    // The temporary symbol serves only to compute the bucket that "kw" hashes to. It is made after
    // the fault is cleared and gone by the end of the statement, so it doesn't disturb the live
    // count below.
    EXPECT_EQ(KeywordBuckets::getBucket(*g.keywords,
                                        TerminalSymbol(3, "kw", true).hash() % kKeywordBuckets),
              nullptr);
    EXPECT_EQ(gramLiveAllocations(), live) << nth;
  }
  // A non-terminal enters no keyword table, so only the failure of its first allocation is tried.
  gramFailAt(1, false);
  EXPECT_EQ(createSymbol(g.symbols, g.keywords, 400, "NT", false), 1);
  gramFailAt(0, false);
  EXPECT_EQ(g.symbols[400], nullptr);
}

}  // namespace
