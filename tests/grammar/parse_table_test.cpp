// The parse table: appended cells, merged cells and their ambiguous rules,
// positional access and its end signal, emptying, and the destruction of a
// non-terminal whose table holds ambiguous rules.
#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "synlib.h"
#include "tables/heap_faults.h"

namespace {

// A pair is a terminal and a plain rule pointer, so copies are harmless. An ambiguous rule holds a
// list of alternatives and is deleted along with the table that made it, so a copy would leave two
// objects answering for one list.
static_assert(std::is_copy_constructible_v<MtabPair>);
static_assert(std::is_copy_assignable_v<MtabPair>);
static_assert(!std::is_copy_constructible_v<AmbiguousProdRule>);
static_assert(!std::is_copy_assignable_v<AmbiguousProdRule>);

constexpr unsigned short kT = 7;  // a lookahead terminal
constexpr unsigned short kU = 8;  // another

// A non-terminal with `rules` one-element rules numbered 1, 2, ...
struct Table {
  // Members are initialised before this body runs, so owner is ready. The numbers go up by one
  // from 1, which makes rule r stand at position r; the tests rely on that when they compare
  // rule(n) with a cell numbered n.
  explicit Table(int rules) {
    for (int r = 1; r <= rules; ++r) {
      EXPECT_EQ(owner->addPrule(&element, static_cast<unsigned short>(r), ""), 0);
    }
  }
  // This body runs before the members are destroyed, so the rules go while the element they point
  // to still stands.
  ~Table() { delete owner; }
  ProdRule* rule(int position) const { return owner->getPrule(position); }
  TerminalSymbol element{1, "e", false};
  NonTerminalSymbol* owner = new NonTerminalSymbol(400, "Owner");
};

// The (terminal, rule number) pairs of a getNextExpansion walk.
std::vector<std::pair<int, int>> cells(const NonTerminalSymbol* owner) {
  std::vector<std::pair<int, int>> found;
  for (int position = 1;; ++position) {
    // The call writes 0 into the position when it runs off the end, so it gets a copy and the loop
    // counter stays intact.
    int at = position;
    unsigned short terminal = 0;
    unsigned short number = 0;
    owner->getNextExpansion(&at, &terminal, &number);
    // Terminal 0 is the end signal, and no count is asked for. A cell that was stored for terminal
    // 0 therefore ends the walk as well.
    if (terminal == 0) break;
    EXPECT_EQ(at, position);
    found.emplace_back(terminal, number);
  }
  return found;
}

// The positions (in the owner's rule list) of a list's rules, in order.
std::vector<int> positionsIn(List<ProdRule, 5>& list, const Table& t) {
  std::vector<int> positions;
  for (unsigned int i = 1; i <= list.getCount(); ++i) {
    ProdRule* rule = list.at(i);
    // Position 0 stays for a rule that the owner's list does not hold, so a stray pointer shows up
    // in the expected vector as 0.
    int position = 0;
    for (int p = 1; t.rule(p) != nullptr; ++p) {
      if (t.rule(p) == rule) position = p;
    }
    positions.push_back(position);
  }
  return positions;
}

AmbiguousProdRule* ambiguousFor(NonTerminalSymbol* owner, unsigned short terminal) {
  ProdRule* rule = owner->lookupMTab(terminal);
  // The cast below is valid only for a rule that answers isAmbiguous. Null thus means either no
  // entry for the terminal or an entry with a plain rule.
  if (rule == nullptr || !rule->isAmbiguous()) return nullptr;
  return static_cast<AmbiguousProdRule*>(rule);
}

TEST(ParseTableTest, CreateMtabAppendsWithoutMerging) {
  Table t(3);
  ASSERT_EQ(t.owner->createMtab(kT, 1), 0);
  ASSERT_EQ(t.owner->createMtab(kT, 2), 0);
  ASSERT_EQ(t.owner->createMtab(kU, 3), 0);
  // Two entries stand for kT, with rules 1 and 2; the lookup answers the earlier one.
  EXPECT_EQ(t.owner->lookupMTab(kT), t.rule(1));
  EXPECT_EQ(t.owner->lookupMTab(kU), t.rule(3));
  EXPECT_EQ(t.owner->lookupMTab(9), nullptr);
  EXPECT_EQ(cells(t.owner), (std::vector<std::pair<int, int>>{{kT, 1}, {kT, 2}, {kU, 3}}));
}

TEST(ParseTableTest, RuleNumbersThatNameNoRuleAddNothing) {
  Table t(3);
  unsigned long live = gramLiveAllocations();
  // With three rules, 0 lies before the first, 4 just past the last and 7 well past it. Both calls
  // still answer 0, so success does not mean that a cell was added; the empty table and the
  // unchanged allocation count show that none was.
  for (unsigned short number : {0, 4, 7}) {
    EXPECT_EQ(t.owner->createMtab(kT, number), 0);
    EXPECT_EQ(t.owner->loadMtab(kT, number), 0);
  }
  EXPECT_EQ(t.owner->getMtab(1), nullptr);
  EXPECT_EQ(gramLiveAllocations(), live);
}

TEST(ParseTableTest, LoadMtabMergesRepeatedCellsInOrderOfArrival) {
  Table t(3);
  ASSERT_EQ(t.owner->loadMtab(kT, 1), 0);
  EXPECT_EQ(t.owner->lookupMTab(kT), t.rule(1));  // one rule: plain
  ASSERT_EQ(t.owner->loadMtab(kT, 2), 0);
  ASSERT_EQ(t.owner->loadMtab(kT, 3), 0);
  AmbiguousProdRule* ambiguous = ambiguousFor(t.owner, kT);
  ASSERT_NE(ambiguous, nullptr);
  // Number 0 belongs to no ordinary rule, so a walk reports the merged cell as {kT, 0}, and the
  // alternatives have to be read from the rule itself.
  EXPECT_EQ(ambiguous->getNumber(), 0);
  EXPECT_EQ(ambiguous->getOwner(), t.owner);
  EXPECT_EQ(ambiguous->getRHS()->getCount(), 0u);
  EXPECT_EQ(positionsIn(*ambiguous->getAlternatives(), t), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(cells(t.owner), (std::vector<std::pair<int, int>>{{kT, 0}}));

  // Last first, behind what the target held.
  List<ProdRule, 5> target;
  // Rule 2 is there beforehand to show that the call appends: 2 stays in front, then 3, 2, 1
  // follow.
  ASSERT_TRUE(target.add(t.rule(2)));
  ASSERT_TRUE(ambiguous->addRulesInRevTo(target));
  EXPECT_EQ(positionsIn(target, t), (std::vector<int>{2, 3, 2, 1}));
  // The alternatives stay as they were, and a second hand-out agrees.
  EXPECT_EQ(positionsIn(*ambiguous->getAlternatives(), t), (std::vector<int>{1, 2, 3}));
  List<ProdRule, 5> again;
  ASSERT_TRUE(ambiguous->addRulesInRevTo(again));
  EXPECT_EQ(positionsIn(again, t), (std::vector<int>{3, 2, 1}));
}

TEST(ParseTableTest, OneRuleTwiceStandsTwiceAmongTheAlternatives) {
  Table t(2);
  ASSERT_EQ(t.owner->loadMtab(kT, 2), 0);
  // The merge does not compare the new rule with the one already stored, so even a repeat of the
  // same rule turns the plain entry into an ambiguous one.
  ASSERT_EQ(t.owner->loadMtab(kT, 2), 0);
  AmbiguousProdRule* ambiguous = ambiguousFor(t.owner, kT);
  ASSERT_NE(ambiguous, nullptr);
  EXPECT_EQ(positionsIn(*ambiguous->getAlternatives(), t), (std::vector<int>{2, 2}));
}

TEST(ParseTableTest, AMergedEntryKeepsItsPlace) {
  // Terminals a, b, a with rules 1, 2, 3.
  Table t(3);
  ASSERT_EQ(t.owner->loadMtab(kT, 1), 0);
  ASSERT_EQ(t.owner->loadMtab(kU, 2), 0);
  ASSERT_EQ(t.owner->loadMtab(kT, 3), 0);
  EXPECT_EQ(cells(t.owner), (std::vector<std::pair<int, int>>{{kT, 0}, {kU, 2}}));
  AmbiguousProdRule* ambiguous = ambiguousFor(t.owner, kT);
  ASSERT_NE(ambiguous, nullptr);
  EXPECT_EQ(positionsIn(*ambiguous->getAlternatives(), t), (std::vector<int>{1, 3}));
  EXPECT_EQ(t.owner->lookupMTab(kU), t.rule(2));
  // The merge replaced the rule inside entry 1 and did not append a third entry, so kU is still
  // second.
  EXPECT_EQ(t.owner->getMtab(1)->rule, ambiguous);
}

TEST(ParseTableTest, LoadMtabMergesIntoTheLatestEntryForTheTerminal) {
  // Cells appended by createMtab stay apart; a loaded one joins the last.
  Table t(3);
  ASSERT_EQ(t.owner->createMtab(kT, 1), 0);
  ASSERT_EQ(t.owner->createMtab(kT, 2), 0);
  ASSERT_EQ(t.owner->loadMtab(kT, 3), 0);
  EXPECT_EQ(cells(t.owner), (std::vector<std::pair<int, int>>{{kT, 1}, {kT, 0}}));
  // ambiguousFor cannot be used here: its lookup stops at entry 1, which holds plain rule 1. The
  // merged entry has to be fetched by position.
  ASSERT_TRUE(t.owner->getMtab(2)->rule->isAmbiguous());
  auto* ambiguous = static_cast<AmbiguousProdRule*>(t.owner->getMtab(2)->rule);
  EXPECT_EQ(positionsIn(*ambiguous->getAlternatives(), t), (std::vector<int>{2, 3}));
  EXPECT_EQ(t.owner->lookupMTab(kT), t.rule(1));  // lookups see the earliest
}

TEST(ParseTableTest, SixAlternativesSpanTwoBlocks) {
  Table t(6);
  // A list block takes five rules, so the sixth opens a second one and the reverse walk has to
  // step back from that block into the first.
  for (unsigned short r = 1; r <= 6; ++r) ASSERT_EQ(t.owner->loadMtab(kT, r), 0);
  AmbiguousProdRule* ambiguous = ambiguousFor(t.owner, kT);
  ASSERT_NE(ambiguous, nullptr);
  List<ProdRule, 5> target;
  ASSERT_TRUE(ambiguous->addRulesInRevTo(target));
  EXPECT_EQ(positionsIn(target, t), (std::vector<int>{6, 5, 4, 3, 2, 1}));
}

TEST(ParseTableTest, PositionalAccessOutOfRange) {
  Table t(2);
  // Entry n holds terminal n + 9, so entry 11 has 20 and entry 12 has 21. The rule number
  // alternates between 1 and 2, both of which exist.
  for (unsigned short terminal = 10; terminal < 22; ++terminal) {  // 12 entries: two blocks
    ASSERT_EQ(t.owner->createMtab(terminal, terminal % 2 + 1), 0);
  }
  EXPECT_EQ(t.owner->getMtab(11)->terminal, 20);
  EXPECT_EQ(t.owner->getMtab(12)->terminal, 21);
  for (int position : {0, 13, -1, 100}) {
    EXPECT_EQ(t.owner->getMtab(position), nullptr) << position;
    int at = position;
    // The 99s prove that the call itself writes the three zeros of the end signal.
    unsigned short terminal = 99;
    unsigned short number = 99;
    t.owner->getNextExpansion(&at, &terminal, &number);
    EXPECT_EQ(at, 0) << position;
    EXPECT_EQ(terminal, 0) << position;
    EXPECT_EQ(number, 0) << position;
  }
}

TEST(ParseTableTest, AnEntryForTerminalZeroEndsTheWriterWalkEarly) {
  Table t(1);
  ASSERT_EQ(t.owner->createMtab(kT, 1), 0);
  // The cell is stored like any other and takes position 2. Only a walk that reads terminal 0 as
  // the end stops there; getMtab still reaches the entry behind it.
  ASSERT_EQ(t.owner->createMtab(0, 1), 0);
  ASSERT_EQ(t.owner->createMtab(kU, 1), 0);
  EXPECT_EQ(cells(t.owner), (std::vector<std::pair<int, int>>{{kT, 1}}));
  EXPECT_EQ(t.owner->getMtab(3)->terminal, kU);
}

TEST(ParseTableTest, DelMtabsEmptiesTheTableAndKeepsTheRules) {
  Table t(3);
  // The count is taken with the rules in place, so coming back to it means that the entries and
  // the ambiguous rules went while the three plain rules stayed.
  unsigned long live = gramLiveAllocations();
  // Eleven terminals get an ambiguous rule each, and terminal 12 gets a plain one, so emptying has
  // to tell the two kinds apart: it deletes the first and leaves the second to the rule list.
  for (unsigned short terminal = 1; terminal <= 11; ++terminal) {
    ASSERT_EQ(t.owner->loadMtab(terminal, 1), 0);
    ASSERT_EQ(t.owner->loadMtab(terminal, 2), 0);
  }
  ASSERT_EQ(t.owner->loadMtab(12, 3), 0);
  t.owner->delMtabs();
  EXPECT_EQ(gramLiveAllocations(), live);
  for (unsigned short terminal = 0; terminal <= 13; ++terminal) {
    EXPECT_EQ(t.owner->lookupMTab(terminal), nullptr) << terminal;
  }
  EXPECT_EQ(t.owner->getMtab(1), nullptr);
  for (int p = 1; p <= 3; ++p) {
    ASSERT_NE(t.rule(p), nullptr);
    EXPECT_EQ(t.rule(p)->getNumber(), p);
    EXPECT_EQ(t.rule(p)->getFirstRHSSymbol(), &t.element);
  }
  ASSERT_EQ(t.owner->loadMtab(kT, 3), 0);
  EXPECT_EQ(t.owner->lookupMTab(kT), t.rule(3));
}

TEST(ParseTableTest, DestroyingANonTerminalReleasesTableThenRules) {
  // The table's ambiguous rules are asked isAmbiguous before the plain
  // rules go; a sanitizer build sees any use after release here.
  unsigned long live = gramLiveAllocations();
  TerminalSymbol element(1, "e", false);
  NonTerminalSymbol* owner = new NonTerminalSymbol(400, "Owner");
  for (unsigned short r = 1; r <= 7; ++r) ASSERT_EQ(owner->addPrule(&element, r, "act"), 0);
  for (unsigned short terminal = 1; terminal <= 12; ++terminal) {
    // Terminal t gets t % 7 + 1 cells: terminal 7 gets one and stays plain, terminal 12 gets six
    // and terminal 6 gets seven, which takes a second block of alternatives.
    for (unsigned short r = 1; r <= terminal % 7 + 1; ++r) {
      ASSERT_EQ(owner->loadMtab(terminal, r), 0);
    }
  }
  ASSERT_NE(ambiguousFor(owner, 12), nullptr);
  // Deleting through the base pointer needs the virtual destructor; without it the rules and the
  // table would not be released.
  Symbol* asSymbol = owner;
  delete asSymbol;
  EXPECT_EQ(gramLiveAllocations(), live);
}

TEST(ParseTableTest, PairCopiesOwnNothing) {
  Table t(1);
  // All three pairs point to a rule that the table's owner deletes. If a pair deleted its rule,
  // that rule would be released more than once when the test ends.
  MtabPair pair(kT, t.rule(1));
  MtabPair copy(pair);
  EXPECT_EQ(copy.terminal, kT);
  EXPECT_EQ(copy.rule, t.rule(1));
  MtabPair assigned(kU, nullptr);
  assigned = pair;
  EXPECT_EQ(assigned.terminal, kT);
  EXPECT_EQ(assigned.rule, t.rule(1));
}

}  // namespace
