// Allocation-failure sweeps: for n = 1, 2, ... the nth allocation fails
// (once, or from then on) while a sequence of operations runs, until a run
// in which the nth allocation never comes. Every operation must either
// complete or answer its refusal with nothing changed and everything it
// took released; a refused operation is then retried with the heap healthy,
// so every run must end with the same complete result, and releasing that
// result must give back every allocation. (The builder's own sweep is in
// tests/hardening/builder_sweep_test.cpp.)
#include "support/alloc_sweep.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "grammar_support.h"
#include "synlib.h"

namespace {

using grammar_test::describeGrammar;
using grammar_test::describeKeywords;

struct Step {
  std::string what;
  std::function<int()> call;  // 0 done, 1 refused
};

// Runs `steps` under `fault`, which the first refusal clears; `describe`
// gives the state a refusal must leave unchanged.
void runSteps(const std::vector<Step>& steps, sweep::Fault& fault,
              const std::function<std::string()>& describe) {
  fault.arm();
  int refusals = 0;
  for (const Step& step : steps) {
    std::string before = describe();
    unsigned long live = gramLiveAllocations();
    int result = step.call();
    if (result == 1) {
      if (++refusals == 1) fault.disarm();
      EXPECT_EQ(describe(), before) << step.what << " changed something";
      EXPECT_EQ(gramLiveAllocations(), live) << step.what << " leaked";
      result = step.call();
    }
    EXPECT_EQ(result, 0) << step.what;
  }
  if (refusals == 0) fault.disarm();
  // A fault that fired must have been answered by a refusal.
  EXPECT_EQ(refusals > 0, fault.hit());
}

// Both fault modes must meet the same allocation points.
void expectModesAgree(const sweep::Coverage& coverage) {
  EXPECT_EQ(coverage.fromThenOn, coverage.once) << "the two modes disagree";
}

// Keyword names that share one bucket, so that a bucket grows.
std::string collidingName(int pairs) {
  std::string name;
  for (int i = 0; i < pairs; ++i) name += " @";
  return name + "k";
}

// A keyword table's items, and each bucket's room: a refused growth must
// keep the bucket's array and capacity.
std::string keywordState(const KeywordTable* table) {
  std::string text = describeKeywords(table);
  for (int i = 0; i < kKeywordBuckets; ++i) {
    if (const KeywordBuckets::Bucket* bucket = KeywordBuckets::getBucket(*table, i)) {
      text += std::to_string(i) + " room " + std::to_string(bucket->capacity) + "\n";
    }
  }
  return text;
}

// --- A loader's keyword table ---

TEST(AllocationSweepTest, NewKeywordsAndInsert) {
  std::vector<TerminalSymbol*> symbols;
  for (int n = 0; n < 22; ++n) {  // 20 in one bucket, grown to 28, and two more
    std::string name = n < 20 ? collidingName(n) : "word" + std::to_string(n);
    symbols.push_back(new TerminalSymbol(static_cast<unsigned short>(n + 1), name.c_str(), true));
  }
  KeywordTable* table = nullptr;
  std::vector<Step> steps;
  steps.push_back({"newKeywords", [&table] { return (table = newKeywords()) == nullptr ? 1 : 0; }});
  for (TerminalSymbol* symbol : symbols) {
    steps.push_back({std::string("insert ") + symbol->getName(),
                     [&table, symbol] { return table->insert(symbol) ? 0 : 1; }});
  }
  auto state = [&table] { return table == nullptr ? "no table" : keywordState(table); };

  for (const Step& step : steps) ASSERT_EQ(step.call(), 0);
  const std::string complete = state();
  table = deleteKeywords(table);

  const sweep::Coverage coverage = sweep::sweepAllocations("keywords", [&](sweep::Fault& fault) {
    unsigned long live = gramLiveAllocations();
    runSteps(steps, fault, state);
    EXPECT_EQ(state(), complete);
    table = deleteKeywords(table);
    EXPECT_EQ(gramLiveAllocations(), live);
  });
  expectModesAgree(coverage);
  // The table; three buckets, each a record and an array; the full bucket
  // grows at its 7th, 10th, 14th and 20th item.
  EXPECT_EQ(coverage.once, 11u);
  for (TerminalSymbol* symbol : symbols) delete symbol;
}

// --- A loaded parse table ---

// A non-terminal with six one-element rules, made with the heap healthy.
NonTerminalSymbol* ruleOwner(Symbol* element) {
  NonTerminalSymbol* owner = new NonTerminalSymbol(400, "Owner");
  for (unsigned short r = 1; r <= 6; ++r) EXPECT_EQ(owner->addPrule(element, r, ""), 0);
  return owner;
}

std::string tableState(const NonTerminalSymbol* owner) {
  std::ostringstream text;
  for (int position = 1; MtabPair* pair = owner->getMtab(position); ++position) {
    text << pair->terminal << " ->";
    if (pair->rule->isAmbiguous()) {
      List<ProdRule, 5>* alternatives =
          static_cast<AmbiguousProdRule*>(pair->rule)->getAlternatives();
      for (unsigned i = 1; i <= alternatives->getCount(); ++i) {
        text << " " << alternatives->at(i)->getNumber();
      }
    } else {
      text << " plain " << pair->rule->getNumber();
    }
    text << "\n";
  }
  return text.str();
}

TEST(AllocationSweepTest, LoadMtab) {
  TerminalSymbol element(1, "e", false);
  NonTerminalSymbol* owner = nullptr;
  std::vector<Step> steps;
  auto load = [&steps, &owner](unsigned short terminal, unsigned short rule) {
    steps.push_back({"loadMtab " + std::to_string(terminal) + "," + std::to_string(rule),
                     [&owner, terminal, rule] { return owner->loadMtab(terminal, rule); }});
  };
  for (unsigned short t = 1; t <= 11; ++t) load(t, 1);  // two blocks of entries
  for (unsigned short r = 2; r <= 6; ++r) load(3, r);   // ambiguous, alternatives in two blocks
  load(3, 2);                                           // a repeated alternative
  load(11, 4);                                          // in the second block
  load(1, 1);
  auto state = [&owner] { return tableState(owner); };

  owner = ruleOwner(&element);
  for (const Step& step : steps) ASSERT_EQ(step.call(), 0);
  const std::string complete = state();
  delete owner;

  const sweep::Coverage coverage = sweep::sweepAllocations("loadMtab", [&](sweep::Fault& fault) {
    unsigned long live = gramLiveAllocations();
    owner = ruleOwner(&element);
    runSteps(steps, fault, state);
    EXPECT_EQ(state(), complete);
    delete owner;
    EXPECT_EQ(gramLiveAllocations(), live);
  });
  expectModesAgree(coverage);
  // Eleven pairs and two blocks of entries; two ambiguous rules with a
  // block of alternatives each, and a second block for the sixth.
  EXPECT_EQ(coverage.once, 20u);
}

TEST(AllocationSweepTest, AddRulesInRevTo) {
  TerminalSymbol element(1, "e", false);
  NonTerminalSymbol* owner = ruleOwner(&element);
  const unsigned short order[] = {1, 2, 3, 4, 5, 6, 6, 5, 4, 3, 2, 1, 3};
  for (unsigned short r : order) ASSERT_EQ(owner->loadMtab(9, r), 0);
  auto* ambiguous = static_cast<AmbiguousProdRule*>(owner->lookupMTab(9));
  ASSERT_TRUE(ambiguous->isAmbiguous());
  // The target already holds two rules; the thirteen alternatives follow,
  // last first, and need two more blocks.
  std::vector<ProdRule*> expected = {owner->getPrule(6), owner->getPrule(6)};
  for (int i = 12; i >= 0; --i) expected.push_back(owner->getPrule(order[i]));

  const sweep::Coverage coverage =
      sweep::sweepAllocations("addRulesInRevTo", [&](sweep::Fault& fault) {
        unsigned long live = gramLiveAllocations();
        {
          List<ProdRule, 5> target;
          target.add(owner->getPrule(6));
          target.add(owner->getPrule(6));
          fault.arm();
          bool done = ambiguous->addRulesInRevTo(target);
          fault.disarm();
          EXPECT_EQ(done, !fault.hit());
          // Complete, or the alternatives handed out so far, in order.
          EXPECT_EQ(target.getCount() == expected.size(), done);
          for (unsigned int i = 1; i <= target.getCount() && i <= expected.size(); ++i) {
            EXPECT_EQ(target.at(i), expected[i - 1]) << "position " << i;
          }
          // The alternatives are untouched.
          EXPECT_EQ(ambiguous->getAlternatives()->getCount(), 13u);
        }
        EXPECT_EQ(gramLiveAllocations(), live);
      });
  expectModesAgree(coverage);
  EXPECT_EQ(coverage.once, 2u);
  delete owner;
}

}  // namespace
