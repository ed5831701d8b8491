// Production rules and their elements: expansion names and the function
// cache, positional fetches and their end signals, reverse walks across
// blocks, the numbering of rules by position, first-symbol tests and
// deletion.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "synlib.h"
#include "tables/heap_faults.h"

namespace {

// A rule deletes its elements, and an element deletes its copy of the expansion name. A
// member-wise copy of either would release the same memory twice.
static_assert(!std::is_copy_constructible_v<ProdRule>);
static_assert(!std::is_copy_assignable_v<ProdRule>);
static_assert(!std::is_copy_constructible_v<PruleRHSymbol>);
static_assert(!std::is_copy_assignable_v<PruleRHSymbol>);

// A few symbols to refer to; the non-terminal is deleted last, through its
// virtual destructor, which deletes its rules and their elements.
struct Grammar {
  Grammar() {
    // Terminal n has number n and name "t" plus n, so a symbol number read back from a rule tells
    // which terminal was put in.
    for (unsigned short n = 1; n <= 9; ++n) {
      terminals.push_back(new TerminalSymbol(n, ("t" + std::to_string(n)).c_str(), false));
    }
  }
  ~Grammar() {
    // Both non-terminals go before the terminals, so the elements are deleted while the terminals
    // they point to still exist. The owner goes before the other one, since its rules may refer to
    // it.
    delete owner;
    delete other;
    for (Symbol* t : terminals) delete t;
  }
  // Takes 1 to 9 and does not check the range; t(1) is the first entry of the vector.
  Symbol* t(int n) const { return terminals[n - 1]; }
  NonTerminalSymbol* owner = new NonTerminalSymbol(400, "Owner");
  NonTerminalSymbol* other = new NonTerminalSymbol(401, "Other");
  std::vector<Symbol*> terminals;
};

// The symbol numbers of a rule's elements, read by position.
std::vector<int> numbersOf(const ProdRule* rule) {
  std::vector<int> numbers;
  // Room for the longest name, 40 characters, and the closing zero.
  char buffer[kNameMax + 1];
  for (int position = 1;; ++position) {
    unsigned short symbol = 0;
    int at = position;
    rule->getNextRHS(&at, &symbol, buffer);
    // The end is read from the position and not from the symbol, because a marker inside a rule
    // also reports symbol number 0.
    if (at == 0) break;
    numbers.push_back(symbol);
  }
  return numbers;
}

using ActionFunction = int (*)();
// The test actions take no arguments and answer different numbers: First 1, Second 2, Third 3. The
// answer shows which function a lookup really found.
int call(void* address) { return reinterpret_cast<ActionFunction>(address)(); }

TEST(RuleTest, ElementWithoutExpansionName) {
  Grammar g;
  unsigned long live = gramLiveAllocations();
  PruleRHSymbol* element = new PruleRHSymbol(g.t(1), "");
  ASSERT_NE(element, nullptr);
  EXPECT_EQ(gramLiveAllocations(), live + 1);  // no name copy
  EXPECT_FALSE(element->hasExpansion());
  EXPECT_FALSE(element->expansionEquals(""));
  EXPECT_FALSE(element->expansionEquals("x"));
  // The old text must be replaced by an empty string, so a caller can use the buffer without
  // asking hasExpansion first.
  char buffer[kNameMax + 1] = "junk";
  element->getExpansion(buffer);
  EXPECT_STREQ(buffer, "");
  // Starts non-null, so that the null seen afterwards must have been written by the call.
  void* address = &buffer;
  // Nothing to look up: a null library is never consulted.
  EXPECT_EQ(element->getExpandFunction(nullptr, address), 0);
  EXPECT_EQ(address, nullptr);
  EXPECT_FALSE(element->isMarker());
  EXPECT_EQ(element->getSymbol(), g.t(1));
  delete element;
  EXPECT_EQ(gramLiveAllocations(), live);
}

TEST(RuleTest, ExpansionNamesAreCopiedAndCompared) {
  std::string name = "doAction";
  // A null symbol is what makes an element a marker; its expansion name works as in any other
  // element.
  PruleRHSymbol* element = new PruleRHSymbol(nullptr, name.c_str());
  name[0] = 'X';  // the element holds its own copy
  EXPECT_TRUE(element->isMarker());
  EXPECT_TRUE(element->hasExpansion());
  EXPECT_TRUE(element->expansionEquals("doAction"));
  EXPECT_FALSE(element->expansionEquals("DoAction"));
  EXPECT_FALSE(element->expansionEquals("doActio"));
  EXPECT_FALSE(element->expansionEquals(""));
  char buffer[kNameMax + 1];
  element->getExpansion(buffer);
  EXPECT_STREQ(buffer, "doAction");
  delete element;
}

TEST(RuleTest, LongExpansionNamesAreCutToForty) {
  const std::string forty(40, 'e');
  PruleRHSymbol* element = new PruleRHSymbol(nullptr, (forty + "tail").c_str());
  std::vector<char> buffer(kNameMax + 1, '#');  // exactly 41 bytes, on the heap
  element->getExpansion(buffer.data());
  EXPECT_EQ(std::string(buffer.data()), forty);
  EXPECT_TRUE(element->expansionEquals(forty.c_str()));
  // The name given for comparison is not cut, so 44 characters do not equal the stored 40,
  // although both came from the same text.
  EXPECT_FALSE(element->expansionEquals((forty + "tail").c_str()));
  delete element;
}

TEST(RuleTest, ExpandFunctionsAreCachedUntilCleared) {
  // Three cases of library: one that has the function, one that loads but lacks it, and one that
  // does not load at all.
  DllDesc actions(SYNLIB_TEST_ACTIONS, false);
  DllDesc without(SYNLIB_TEST_NO_ACTIONS, false);
  DllDesc unloaded("/nonexistent/library-of-nothing", false);
  ASSERT_TRUE(actions.isLoaded());
  ASSERT_TRUE(without.isLoaded());
  ASSERT_FALSE(unloaded.isLoaded());

  Grammar g;
  ASSERT_EQ(g.owner->addPrule(g.t(1), 1, "synlibTestActionSecond"), 0);
  PruleRHSymbol* element = g.owner->getPrule(1)->getRHS()->at(1);
  ASSERT_NE(element, nullptr);

  void* address = nullptr;
  ASSERT_EQ(element->getExpandFunction(&actions, address), 0);
  ASSERT_NE(address, nullptr);
  EXPECT_EQ(call(address), 2);
  void* found = address;
  // Cached: the library named now is not consulted.
  for (DllDesc* library : {&without, &unloaded, static_cast<DllDesc*>(nullptr)}) {
    // Reset on each round, so that the address can only come from the element's cache and not from
    // the round before.
    address = nullptr;
    EXPECT_EQ(element->getExpandFunction(library, address), 0);
    EXPECT_EQ(address, found);
  }
  // Cleared through the non-terminal: the next request searches again.
  g.owner->clearFunctionPointers();
  // Two rounds, because the first miss must not leave anything behind that the second would take
  // for a cached function.
  for (int i = 0; i < 2; ++i) {
    address = &address;
    EXPECT_EQ(element->getExpandFunction(&without, address), kExpandFunctionNotFound);
    EXPECT_EQ(address, nullptr);
  }
  // An unloaded library and a null one give the same code as a function that is not found; callers
  // cannot tell the three apart by the answer.
  EXPECT_EQ(element->getExpandFunction(&unloaded, address), kExpandFunctionNotFound);
  EXPECT_EQ(element->getExpandFunction(nullptr, address), kExpandFunctionNotFound);
  EXPECT_EQ(address, nullptr);
  // The misses do not block a later success: with the right library the element finds the same
  // function again.
  EXPECT_EQ(element->getExpandFunction(&actions, address), 0);
  EXPECT_EQ(address, found);
}

TEST(RuleTest, MissingFunctionsAreSoughtOnEveryRequest) {
  DllDesc actions(SYNLIB_TEST_ACTIONS, false);
  // The library loads, but has no function of this name. Nothing is cached for a miss, so the
  // answer stays the same on each of the three requests and the address is set to null every time.
  PruleRHSymbol* element = new PruleRHSymbol(nullptr, "synlibTestActionMissing");
  for (int i = 0; i < 3; ++i) {
    void* address = &address;
    EXPECT_EQ(element->getExpandFunction(&actions, address), kExpandFunctionNotFound);
    EXPECT_EQ(address, nullptr);
  }
  delete element;
}

TEST(RuleTest, EachElementHoldsItsOwnNameAndCache) {
  DllDesc actions(SYNLIB_TEST_ACTIONS, false);
  DllDesc without(SYNLIB_TEST_NO_ACTIONS, false);
  Grammar g;
  ASSERT_EQ(g.owner->addPrule(g.t(1), 1, "synlibTestActionFirst"), 0);
  // Adding to an existing rule number appends an element even when symbol and name match the one
  // before, so rule 1 now has two separate elements.
  ASSERT_EQ(g.owner->addPrule(g.t(1), 1, "synlibTestActionFirst"), 0);  // same symbol, same name
  ASSERT_EQ(g.owner->addPrule(g.t(1), 2, "synlibTestActionThird"), 0);  // and in another rule
  PruleRHSymbol* first = g.owner->getPrule(1)->getRHS()->at(1);
  PruleRHSymbol* second = g.owner->getPrule(1)->getRHS()->at(2);
  PruleRHSymbol* third = g.owner->getPrule(2)->getRHS()->at(1);
  void* address = nullptr;
  ASSERT_EQ(first->getExpandFunction(&actions, address), 0);
  ASSERT_EQ(second->getExpandFunction(&actions, address), 0);
  ASSERT_EQ(third->getExpandFunction(&actions, address), 0);
  EXPECT_EQ(call(address), 3);
  first->clearFunctionPointer();
  // The first element has to search again and fails in a library without the function, while the
  // second still answers from its own cache.
  EXPECT_EQ(first->getExpandFunction(&without, address), kExpandFunctionNotFound);
  EXPECT_EQ(second->getExpandFunction(&without, address), 0);
  EXPECT_EQ(call(address), 1);
  // A rule's clearFunctionPointers clears its own elements only.
  g.owner->getPrule(1)->clearFunctionPointers();
  // Both elements of rule 1 are now cleared, but the one in rule 2 keeps its address and needs no
  // library that has the function.
  EXPECT_EQ(second->getExpandFunction(&without, address), kExpandFunctionNotFound);
  EXPECT_EQ(third->getExpandFunction(&without, address), 0);
}

TEST(RuleTest, SevenElementsWalkBackwardsAcrossBlocks) {
  Grammar g;
  for (int n = 1; n <= 7; ++n) ASSERT_EQ(g.owner->addPrule(g.t(n), 1, ""), 0);
  ProdRule* rule = g.owner->getPrule(1);
  std::vector<int> walked;
  // Sets the walk behind the last element; back then steps to the one before and hands it out.
  rule->end();
  PruleRHSymbol* element = nullptr;
  // Nine calls for seven elements: the eighth finds nothing in front of element 1 and answers
  // something other than 1, and the ninth starts over at element 7. A caller must stop at the
  // first miss or it goes round again.
  for (int i = 0; i < 9; ++i) {
    int answer = rule->back(&element);
    // The element is read only after an answer of 1, as nothing here shows what the pointer holds
    // after a miss.
    walked.push_back(answer == 1 ? element->getSymbol()->getNumber() : 0);
  }
  EXPECT_EQ(walked, (std::vector<int>{7, 6, 5, 4, 3, 2, 1, 0, 7}));
}

TEST(RuleTest, GetNextRHSFetchesByPositionAndSignalsTheEnd) {
  Grammar g;
  ASSERT_EQ(g.owner->addPrule(g.t(4), 1, ""), 0);
  ASSERT_EQ(g.owner->addPrule(g.t(5), 1, "act"), 0);
  ProdRule* rule = g.owner->getPrule(1);
  ASSERT_TRUE(rule->addRHS(new PruleRHSymbol(nullptr, "mark")));  // a marker
  // The list accepts the null and answers true, yet a fetch at position 4 gives the end signal. A
  // walk by position would therefore stop there, even if more elements followed.
  ASSERT_TRUE(rule->addRHS(nullptr));                             // a null element
  const struct {
    int position;
    int resultPosition;  // 0: the end signal
    int symbol;          // expected when found
    const char* expansion;
  } cases[] = {
      {1, 1, 4, ""},       {2, 2, 5, "act"},
      {3, 3, 0, "mark"},   {4, 0, 0, nullptr},  // a null element counts as missing
      {5, 0, 0, nullptr},  {0, 0, 0, nullptr},
      {-1, 0, 0, nullptr}, {-70000, 0, 0, nullptr},
  };
  for (const auto& c : cases) {
    int position = c.position;
    // Neither 999 nor the text in the buffer is a value the rule holds, so the checks can tell a
    // written result from one left alone. On the end signal only the position changes, to 0;
    // symbol and name keep what the caller had.
    unsigned short symbol = 999;
    char buffer[kNameMax + 1] = "untouched";
    rule->getNextRHS(&position, &symbol, buffer);
    EXPECT_EQ(position, c.resultPosition) << c.position;
    if (c.expansion != nullptr) {
      // The marker at position 3 overwrites 999 with 0, so a symbol of 0 together with a position
      // other than 0 means a marker and not the end.
      EXPECT_EQ(symbol, c.symbol) << c.position;
      EXPECT_STREQ(buffer, c.expansion) << c.position;
    } else {
      EXPECT_EQ(symbol, 999) << c.position;
      EXPECT_STREQ(buffer, "untouched") << c.position;
    }
  }
}

TEST(RuleTest, FirstRHSSymbol) {
  Grammar g;
  // Built directly and not through addPrule, so the owner's list does not hold it and the test
  // must delete it. It knows its owner but does not belong to it.
  ProdRule* empty = new ProdRule(g.owner, 1);
  EXPECT_EQ(empty->getFirstRHSSymbol(), nullptr);
  ASSERT_TRUE(empty->addRHS(new PruleRHSymbol(nullptr, "")));
  EXPECT_EQ(empty->getFirstRHSSymbol(), nullptr);  // a marker first
  EXPECT_EQ(empty->getNumber(), 1);
  EXPECT_EQ(empty->getOwner(), g.owner);
  EXPECT_FALSE(empty->isAmbiguous());
  delete empty;

  ASSERT_EQ(g.owner->addPrule(g.t(3), 1, ""), 0);
  // Goes behind t(3) in the same rule, so the first symbol must not change.
  ASSERT_EQ(g.owner->addPrule(g.t(2), 1, ""), 0);
  EXPECT_EQ(g.owner->getPrule(1)->getFirstRHSSymbol(), g.t(3));
}

TEST(RuleTest, DelRHSEmptiesTheRuleForANewStart) {
  Grammar g;
  for (int n = 1; n <= 6; ++n) ASSERT_EQ(g.owner->addPrule(g.t(n), 1, "named"), 0);
  // Taken after the rule is filled, so the drop below counts what delRHS alone gives back. The
  // rule object itself stays and can be filled again.
  unsigned long live = gramLiveAllocations();
  ProdRule* rule = g.owner->getPrule(1);
  rule->delRHS();
  // Six elements, six names and two blocks went back.
  EXPECT_EQ(gramLiveAllocations(), live - 14);
  int position = 1;
  unsigned short symbol = 0;
  char buffer[kNameMax + 1];
  rule->getNextRHS(&position, &symbol, buffer);
  EXPECT_EQ(position, 0);
  EXPECT_EQ(rule->getFirstRHSSymbol(), nullptr);
  ASSERT_TRUE(rule->addRHS(new PruleRHSymbol(g.t(9), "")));
  // The new element is found at position 1, so no gap is left where the old six were.
  EXPECT_EQ(numbersOf(rule), (std::vector<int>{9}));
}

TEST(RuleTest, AddRHSDeletesTheElementWhenNoBlockCanBeHad) {
  Grammar g;
  ProdRule* rule = new ProdRule(g.owner, 1);
  // Made before the failure is switched on, so that the allocation that fails is the list's first
  // block and not the element or its name.
  PruleRHSymbol* element = new PruleRHSymbol(g.t(1), "named");
  unsigned long live = gramLiveAllocations();
  // Makes the next allocation fail; the call with 0 below switches this off again before anything
  // else is allocated.
  gramFailAt(1, false);
  // The rule takes the element over even when it answers false. The pointer is dead after this
  // line, and a caller that deleted it would release it twice.
  EXPECT_FALSE(rule->addRHS(element));
  gramFailAt(0, false);
  EXPECT_EQ(gramLiveAllocations(), live - 2);  // the element and its name
  EXPECT_EQ(rule->getRHS()->getCount(), 0u);
  delete rule;
}

TEST(RuleTest, RuleNumbersRunAheadOfPositions) {
  Grammar g;
  ASSERT_EQ(g.owner->addPrule(g.t(1), 1, ""), 0);
  // Each call: rule number, then the numbers stored at positions 1.. and
  // their element counts afterwards.
  const struct {
    unsigned short number;
    std::vector<int> numbers;
    std::vector<unsigned int> counts;
  } steps[] = {
      {3, {1, 3}, {1, 1}},        // no rule at position 3: a new one at 2
      {3, {1, 3, 3}, {1, 1, 1}},  // still none at 3: another, at 3
      {3, {1, 3, 3}, {1, 1, 2}},  // now there is one at 3
      {2, {1, 3, 3}, {1, 2, 2}},  // position 2, the first rule numbered 3
  };
  for (const auto& step : steps) {
    // addPrule uses the number as a position in the list, not as something to search for among the
    // stored numbers. If a rule stands there, it gets the element; otherwise a new rule is
    // appended at the next free position and stores the number as given. The two agree only while
    // numbers arrive without gaps.
    ASSERT_EQ(g.owner->addPrule(g.t(2), step.number, ""), 0);
    std::vector<int> numbers;
    std::vector<unsigned int> counts;
    // There is no count to ask here: getPrule answers null past the last rule, which ends the
    // loop.
    for (int p = 1; g.owner->getPrule(p) != nullptr; ++p) {
      numbers.push_back(g.owner->getPrule(p)->getNumber());
      counts.push_back(g.owner->getPrule(p)->getRHS()->getCount());
    }
    EXPECT_EQ(numbers, step.numbers) << step.number;
    EXPECT_EQ(counts, step.counts) << step.number;
  }
}

TEST(RuleTest, RuleNumberZeroIsRefused) {
  Grammar g;
  unsigned long live = gramLiveAllocations();
  // The refusal answers 1, where success is 0, and leaves no rule, element or name copy behind, as
  // the unchanged allocation count shows.
  EXPECT_EQ(g.owner->addPrule(g.t(1), 0, "x"), 1);
  EXPECT_EQ(g.owner->getRules()->getCount(), 0u);
  EXPECT_EQ(gramLiveAllocations(), live);
}

TEST(RuleTest, GetNextPruleWalksEveryElementOfEveryRule) {
  Grammar g;
  unsigned short ruleNumber = 1;
  int position = 1;
  unsigned short symbol = 77;
  char buffer[kNameMax + 1] = "untouched";
  // A missing rule is signalled by 0 in both the rule number and the position; symbol and name are
  // left as they were.
  g.owner->getNextPrule(&ruleNumber, &position, &symbol, buffer);  // no rules yet
  EXPECT_EQ(ruleNumber, 0);
  EXPECT_EQ(position, 0);
  EXPECT_EQ(symbol, 77);
  EXPECT_STREQ(buffer, "untouched");

  ASSERT_EQ(g.owner->addPrule(g.t(1), 1, "a1"), 0);
  ASSERT_EQ(g.owner->addPrule(g.t(2), 1, ""), 0);
  ASSERT_EQ(g.owner->addPrule(g.other, 2, "b"), 0);
  const std::string longName(45, 'L');
  ASSERT_EQ(g.owner->addPrule(g.t(3), 2, longName.c_str()), 0);
  // The writer's walk: the rule number and position are stepped by hand.
  std::vector<std::string> seen;
  ruleNumber = 1;
  position = 1;
  // The bound keeps a broken end signal from looping forever. A correct walk takes seven calls:
  // four elements, one end for each of the two rules, and one for the missing rule 3.
  for (int guard = 0; guard < 20; ++guard) {
    // A fresh heap buffer of exactly 41 bytes for each call: a sanitizer build sees a write past
    // its end, and no name can be left over from the call before.
    std::vector<char> name(kNameMax + 1, '#');
    g.owner->getNextPrule(&ruleNumber, &position, &symbol, name.data());
    if (ruleNumber == 0) break;
    // Position 0 with a rule number that is still set means that this rule is exhausted, so the
    // walk goes on with the next rule. It must be tested after the rule number, since a missing
    // rule sets both to 0.
    if (position == 0) {
      ++ruleNumber;
      position = 1;
      continue;
    }
    seen.push_back(std::to_string(ruleNumber) + "." + std::to_string(position) + ":" +
                   std::to_string(symbol) + ":" + name.data());
    ++position;
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"1.1:1:a1", "1.2:2:", "2.1:401:b",
                                            "2.2:3:" + longName.substr(0, 40)}));
}

TEST(RuleTest, DerivesSymbolLooksAtFirstElementsOnly) {
  // A -> B c and B -> d.
  Grammar g;
  NonTerminalSymbol* a = g.owner;
  NonTerminalSymbol* b = g.other;
  EXPECT_EQ(a->derivesSymbol(b->getNumber()), 0);  // no rules yet
  ASSERT_EQ(a->addPrule(b, 1, ""), 0);
  // Second element of rule 1, so derivesSymbol(3) has to answer 0 although the symbol does occur
  // in the rule.
  ASSERT_EQ(a->addPrule(g.t(3), 1, ""), 0);
  ASSERT_EQ(b->addPrule(g.t(4), 1, ""), 0);
  EXPECT_EQ(a->derivesSymbol(b->getNumber()), 1);
  EXPECT_EQ(a->derivesSymbol(3), 0);
  EXPECT_EQ(a->derivesSymbol(4), 0);  // not through B
  EXPECT_EQ(b->derivesSymbol(4), 1);
  // A later rule counts too, and a rule that starts with a marker never.
  ASSERT_EQ(a->addPrule(nullptr, 2, ""), 0);
  ASSERT_EQ(a->addPrule(g.t(5), 2, ""), 0);
  ASSERT_EQ(a->addPrule(g.t(6), 3, ""), 0);
  EXPECT_EQ(a->derivesSymbol(5), 0);
  EXPECT_EQ(a->derivesSymbol(6), 1);
}

TEST(RuleTest, MarkersReportSymbolNumberZero) {
  Grammar g;
  ASSERT_EQ(g.owner->addPrule(nullptr, 1, "m"), 0);
  unsigned short ruleNumber = 1;
  int position = 1;
  // Starts at 5 to show that the marker's 0 is written. The position stays 1, which keeps this
  // apart from the end of the rule.
  unsigned short symbol = 5;
  char buffer[kNameMax + 1];
  g.owner->getNextPrule(&ruleNumber, &position, &symbol, buffer);
  EXPECT_EQ(position, 1);
  EXPECT_EQ(symbol, 0);
  EXPECT_STREQ(buffer, "m");
}

TEST(RuleTest, DelPrulesReleasesEveryRuleAndStartsAgainAtOne) {
  Grammar g;
  unsigned long live = gramLiveAllocations();
  // Six rules with six named elements each: both the rule list and the element lists outgrow one
  // block, so the release has to cover later blocks too.
  for (int r = 1; r <= 6; ++r) {
    for (int n = 1; n <= 6; ++n) ASSERT_EQ(g.owner->addPrule(g.t(n), r, "n"), 0);
  }
  g.owner->delPrules();
  EXPECT_EQ(gramLiveAllocations(), live);
  EXPECT_EQ(g.owner->getPrule(1), nullptr);
  EXPECT_EQ(g.owner->getRules()->getCount(), 0u);
  // With the list empty there is no rule at position 1, so the number creates one and does not add
  // to an old rule.
  ASSERT_EQ(g.owner->addPrule(g.t(7), 1, ""), 0);
  ASSERT_NE(g.owner->getPrule(1), nullptr);
  EXPECT_EQ(g.owner->getPrule(1)->getNumber(), 1);
  EXPECT_EQ(numbersOf(g.owner->getPrule(1)), (std::vector<int>{7}));
}

TEST(RuleTest, NonTerminalDestructionReleasesRulesAndElements) {
  unsigned long live = gramLiveAllocations();
  {
    // The inner scope destroys the grammar before the final count. The baseline was taken before
    // it existed, so the symbols must be gone too, along with 7 rules, 49 elements and their
    // names.
    Grammar g;
    for (int r = 1; r <= 7; ++r) {
      for (int n = 1; n <= 7; ++n) ASSERT_EQ(g.owner->addPrule(g.t(n), r, "name"), 0);
    }
  }
  EXPECT_EQ(gramLiveAllocations(), live);
}

}  // namespace
