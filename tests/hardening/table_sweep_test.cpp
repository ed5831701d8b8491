// Allocation-failure sweeps over the loader's own building blocks:
// newKeywords, Hash::insert through bucket creation and every growth, and
// NonTerminalSymbol::loadMtab through new entries, new blocks, the making
// of an ambiguous rule and alternatives beyond its first block. A refused
// step answers its failure, leaves the table as it was and releases what
// it took; the step then succeeds once the fault is cleared, and the end
// state is that of a run without faults. Deleting everything at the end
// gives every block back.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/alloc_sweep.h"
#include "synlib.h"
#include "tables/grammar_support.h"

namespace {

// Names of the form kN whose hash lands in `bucket`, `count` of them.
std::vector<std::string> namesInBucket(unsigned bucket, unsigned count) {
  std::vector<std::string> names;
  for (unsigned n = 0; names.size() < count; ++n) {
    std::string name = "k" + std::to_string(n);
    if (TerminalSymbol(1, name.c_str(), true).hash() % 31 == bucket) names.push_back(name);
  }
  return names;
}

TEST(KeywordSweepTest, NewKeywordsAnswersNullOrATable) {
  const unsigned long live = gramLiveAllocations();
  sweep::Coverage coverage = sweep::sweepAllocations("newKeywords", [&](sweep::Fault& fault) {
    fault.arm();
    KeywordTable* table = newKeywords();
    fault.disarm();
    if (fault.hit()) {
      EXPECT_EQ(table, nullptr);
      EXPECT_EQ(gramLiveAllocations(), live);
      table = newKeywords();
    }
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->getTotal(), 0u);
    EXPECT_EQ(deleteKeywords(table), nullptr);
    EXPECT_EQ(gramLiveAllocations(), live);
  });
  EXPECT_GE(coverage.once, 1u);
}

TEST(KeywordSweepTest, InsertFailsWithoutFilingAnything) {
  // Twenty keywords in bucket 3 make it grow from 6 to 9, 13 and 19 and
  // then 28; others open buckets of their own.
  std::vector<std::unique_ptr<TerminalSymbol>> items;
  for (const std::string& name : namesInBucket(3, 20)) {
    items.emplace_back(new TerminalSymbol(static_cast<unsigned short>(items.size() + 1),
                                          name.c_str(), true));
  }
  for (const char* name : {"if", "then", "else", "while", "do"}) {
    items.emplace_back(new TerminalSymbol(static_cast<unsigned short>(items.size() + 1), name, true));
  }
  std::string expected;
  {
    KeywordTable* table = newKeywords();
    for (auto& item : items) ASSERT_TRUE(table->insert(item.get()));
    expected = grammar_test::describeKeywords(table);
    deleteKeywords(table);
  }

  const unsigned long live = gramLiveAllocations();
  sweep::Coverage coverage = sweep::sweepAllocations("Hash::insert", [&](sweep::Fault& fault) {
    KeywordTable* table = newKeywords();
    ASSERT_NE(table, nullptr);
    bool refused = false;
    fault.arm();
    for (auto& item : items) {
      const std::string before = refused ? std::string() : grammar_test::describeKeywords(table);
      const unsigned long blocks = gramLiveAllocations();
      if (table->insert(item.get())) continue;
      ASSERT_FALSE(refused);
      refused = true;
      fault.disarm();
      EXPECT_EQ(grammar_test::describeKeywords(table), before);
      EXPECT_EQ(gramLiveAllocations(), blocks);
      EXPECT_EQ(table->find(item->getName()), nullptr);
      ASSERT_TRUE(table->insert(item.get()));
    }
    if (!refused) fault.disarm();
    EXPECT_EQ(refused, fault.hit());
    EXPECT_EQ(grammar_test::describeKeywords(table), expected);
    for (auto& item : items) EXPECT_EQ(table->find(item->getName()), item.get());
    deleteKeywords(table);
    EXPECT_EQ(gramLiveAllocations(), live);
  });
  // Two allocations open a bucket (its record and its first six slots) and
  // one grows it, when it is full, to 9, 13, 19, 28, ... slots.
  std::vector<unsigned> perBucket(31);
  for (auto& item : items) ++perBucket[item->hash() % 31];
  unsigned long points = 0;
  for (unsigned used : perBucket) {
    if (used == 0) continue;
    points += 2;
    for (unsigned capacity = 6; capacity < used; capacity = capacity * 3 / 2) ++points;
  }
  EXPECT_EQ(coverage.once, points);
  EXPECT_EQ(coverage.fromThenOn, points);
}

TEST(LoadMtabSweepTest, RefusedCellLeavesTheTableAsItWas) {
  TerminalSymbol terminal(1, "t", false);
  // Cells: twelve lookaheads (two blocks of entries), then lookahead 3
  // again with seven more rules (an ambiguous rule of eight alternatives,
  // two blocks), a rule that doesn't exist and rule 0 (both add nothing),
  // and repeats of an existing pair.
  struct Cell {
    unsigned short terminal, rule;
  };
  std::vector<Cell> cells;
  for (unsigned short t = 1; t <= 12; ++t) cells.push_back({t, static_cast<unsigned short>(1 + t % 4)});
  for (unsigned short r = 1; r <= 7; ++r) cells.push_back({3, r});
  cells.push_back({5, 99});
  cells.push_back({5, 0});
  cells.push_back({12, 1});
  cells.push_back({12, 1});

  auto build = []() { return new NonTerminalSymbol(400, "S"); };
  auto addRules = [&](NonTerminalSymbol* owner) {
    for (unsigned short r = 1; r <= 8; ++r) ASSERT_EQ(owner->addPrule(&terminal, r, ""), 0);
  };
  auto describe = [](NonTerminalSymbol* owner) {
    static Symbol* one[kSymbolSlots] = {};
    one[400] = owner;
    std::string text = grammar_test::describeGrammar(one);
    one[400] = nullptr;
    return text;
  };

  std::string expected;
  {
    NonTerminalSymbol* owner = build();
    addRules(owner);
    for (const Cell& c : cells) ASSERT_EQ(owner->loadMtab(c.terminal, c.rule), 0);
    expected = describe(owner);
    delete owner;
  }
  ASSERT_NE(expected.find("ambiguous 4 1 2 3 4 5 6 7"), std::string::npos) << expected;

  const unsigned long live = gramLiveAllocations();
  sweep::sweepAllocations("NonTerminalSymbol::loadMtab", [&](sweep::Fault& fault) {
    NonTerminalSymbol* owner = build();
    ASSERT_NE(owner, nullptr);
    addRules(owner);
    bool refused = false;
    fault.arm();
    for (const Cell& c : cells) {
      const std::string before = refused ? std::string() : describe(owner);
      const unsigned long blocks = gramLiveAllocations();
      int answer = owner->loadMtab(c.terminal, c.rule);
      if (answer == 0) continue;
      ASSERT_FALSE(refused);
      refused = true;
      fault.disarm();
      EXPECT_EQ(answer, 1);
      EXPECT_EQ(describe(owner), before);
      EXPECT_EQ(gramLiveAllocations(), blocks);
      ASSERT_EQ(owner->loadMtab(c.terminal, c.rule), 0);
    }
    if (!refused) fault.disarm();
    EXPECT_EQ(refused, fault.hit());
    EXPECT_EQ(describe(owner), expected);
    delete owner;
    EXPECT_EQ(gramLiveAllocations(), live);
  });
}

}  // namespace
