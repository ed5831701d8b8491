// Symbols: the name hash, the 40-character cut, name comparison, kinds,
// display names and copies.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "synlib.h"
#include "tables/heap_faults.h"

namespace {

// Exercises terminal and non-terminal symbols mostly through the base class Symbol, so that
// virtual calls pick the behaviour of each kind. The factories terminal() and nonTerminal() wrap
// new symbols in owning pointers that delete them at the end of a test, and tables of cases feed
// names to the hash and to the massaged names. Copying is tested on terminals alone, since the
// assertions here pin non-terminals as not copyable. The last test works with raw pointers,
// because it counts live heap blocks and forces a failed allocation.
static_assert(std::is_copy_constructible_v<TerminalSymbol>);
static_assert(std::is_copy_assignable_v<TerminalSymbol>);
static_assert(!std::is_copy_constructible_v<NonTerminalSymbol>);
static_assert(!std::is_copy_assignable_v<NonTerminalSymbol>);

// Symbols made here go back through their virtual destructors.
struct SymbolDeleter {
  void operator()(Symbol* symbol) const { delete symbol; }
};
using Owned = std::unique_ptr<Symbol, SymbolDeleter>;

Owned terminal(unsigned short number, const char* name, bool keyword = false) {
  return Owned(new TerminalSymbol(number, name, keyword));
}
Owned nonTerminal(unsigned short number, const char* name) {
  return Owned(new NonTerminalSymbol(number, name));
}

// " " followed by 13 pairs " @": each pair cancels itself in the hash, so
// only the first space counts, shifted 26 bits: exactly 0x80000000.
const std::string kMostNegative = " " + [] {
  // One pair from zero: the space gives 32, doubling makes 64, and '@' is 64 too, so the XOR
  // leaves 0. The whole name has 27 characters, short enough to escape the 40-character cut.
  std::string pairs;
  for (int i = 0; i < 13; ++i) pairs += " @";
  return pairs;
}();

// The expected values come from doubling the running value, XORing in the next byte and dropping
// the sign at the end. For "abc": 97, then 194 ^ 98 = 160, then 320 ^ 99 = 291.
TEST(SymbolTest, HashOfNames) {
  const struct {
    std::string name;
    unsigned int hash;
  } cases[] = {
      {"", 0},
      {"abc", 291},
      {"\xE9", 23},                  // a negative byte, widened with its sign
      {"a\xE9", 213},                // 194 ^ 0xFFFFFFE9 = 0xFFFFFF2B, negated
      {kMostNegative, 2147483648u},  // no positive counterpart: unchanged
  };
  for (const auto& c : cases) {
    EXPECT_EQ(terminal(1, c.name.c_str())->hash(), c.hash) << c.name;
    EXPECT_EQ(nonTerminal(400, c.name.c_str())->hash(), c.hash) << c.name;
  }
}

TEST(SymbolTest, NamesAreCutToFortyCharacters) {
  const std::string forty(40, 'n');
  for (const std::string& given : {forty, forty + "x", forty + "xyz_0123"}) {
    Owned t = terminal(7, given.c_str());
    EXPECT_EQ(std::string(t->getName()), forty);
    EXPECT_EQ(t->getNumber(), 7);
    // The numbers 7 and 8 differ on purpose: the hash must depend on the kept characters alone, so
    // a cut name lands where its 40-character form does.
    EXPECT_EQ(t->hash(), terminal(8, forty.c_str())->hash());
  }
  EXPECT_EQ(std::string(nonTerminal(500, "")->getName()), "");
}

TEST(SymbolTest, EqualityComparesNamesOnly) {
  Owned t = terminal(5, "expr");
  Owned n = nonTerminal(450, "expr");
  Owned other = terminal(5, "term");
  EXPECT_EQ(*t == *n, 1);  // different kinds and numbers, same name
  EXPECT_EQ(*n == *t, 1);
  EXPECT_EQ(*t == *other, 0);  // same number, different name
  EXPECT_EQ(*t == "expr", 1);
  EXPECT_EQ(*t == "Expr", 0);  // bytes, not letters
  EXPECT_EQ(*t == "exp", 0);
  EXPECT_EQ(*t == "exprs", 0);
  EXPECT_EQ(t->isEqual("expr"), 1);
  EXPECT_EQ(t->isEqual(*n), 1);
}

TEST(SymbolTest, CompareIsAlwaysFalse) {
  Owned t = terminal(5, "expr");
  for (const char* text : {"expr", "", "other"}) {
    // The pair "expr" and 5 is the symbol's own name and number, and even that must answer false.
    for (int value : {0, 1, 5, -1}) EXPECT_FALSE(t->compare(text, value));
  }
}

TEST(SymbolTest, KindsAndKeywordFlag) {
  Owned keyword = terminal(12, "if", true);
  Owned plain = terminal(13, "id", false);
  Owned rule = nonTerminal(400, "Stmt");
  EXPECT_EQ(keyword->isTerminal(), 1);
  EXPECT_TRUE(keyword->isKeyword());
  EXPECT_EQ(plain->isTerminal(), 1);
  EXPECT_FALSE(plain->isKeyword());
  EXPECT_EQ(rule->isTerminal(), 0);
  EXPECT_FALSE(rule->isKeyword());
}

TEST(SymbolTest, TerminalDerivesOnlyItsOwnNumber) {
  Owned t = terminal(12, "if", true);
  EXPECT_EQ(t->derivesSymbol(12), 1);
  EXPECT_EQ(t->derivesSymbol(13), 0);
  EXPECT_EQ(t->derivesSymbol(0), 0);
  // Clearing the function pointers must leave the name, number and keyword flag intact, which the
  // checks below read back.
  t->clearFunctionPointers();
  EXPECT_EQ(std::string(t->getName()), "if");
  EXPECT_EQ(t->getNumber(), 12);
  EXPECT_TRUE(t->isKeyword());
}

TEST(SymbolTest, MassagedNamesOfNonTerminals) {
  // Worst case for the output size: 40 capitals each become a space and a small letter, 80
  // characters, or 81 bytes with the terminator.
  const std::string upper40 = "ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMN";
  std::string spaced;
  for (char ch : upper40) spaced += std::string(" ") + static_cast<char>(ch - 'A' + 'a');
  // A leading underscore is dropped, the next one ends the name, and a capital turns into a space
  // and its small letter. So "_ExprList_2" loses its first character, gives " expr list" and stops
  // before "_2", while "__x" stops at once and gives nothing.
  const struct {
    std::string name;
    std::string massaged;
  } cases[] = {
      {"_ExprList_2", " expr list"},
      {"ExprList", " expr list"},
      {"expr_list", "expr"},
      {"__x", ""},
      {"_", ""},
      {"", ""},
      {"stmt", "stmt"},
      {"If2Then", " if2 then"},
      {"\xC9t\xE9_x", "\xC9t\xE9"},  // bytes from 0x80 on are no letters
      {upper40, spaced},
  };
  for (const auto& c : cases) {
    Owned n = nonTerminal(400, c.name.c_str());
    // A buffer of exactly 2 * length + 1 bytes, on the heap so that a
    // sanitizer sees any write past it.
    std::vector<char> buffer(2 * c.name.size() + 1, '#');
    n->getMassagedName(buffer.data());
    EXPECT_EQ(std::string(buffer.data()), c.massaged) << c.name;
  }
  EXPECT_EQ(spaced.size(), 80u);
}

TEST(SymbolTest, TerminalMassagedNameIsItsName) {
  // Underscores, capitals and digits must come through unchanged, unlike in a non-terminal's
  // massaged name.
  for (const char* name : {"_ExprList_2", "IF", ""}) {
    std::vector<char> buffer(kNameMax + 1, '#');
    terminal(3, name)->getMassagedName(buffer.data());
    EXPECT_EQ(std::string(buffer.data()), name);
  }
}

TEST(SymbolTest, TerminalCopiesCarryNameNumberAndFlag) {
  TerminalSymbol original(12, "if", true);
  TerminalSymbol copy(original);
  EXPECT_EQ(std::string(copy.getName()), "if");
  EXPECT_EQ(copy.getNumber(), 12);
  EXPECT_TRUE(copy.isKeyword());
  // Starts with a different name, number and flag, so a field the assignment missed would show.
  TerminalSymbol assigned(30, "other", false);
  assigned = original;
  EXPECT_EQ(std::string(assigned.getName()), "if");
  EXPECT_EQ(assigned.getNumber(), 12);
  EXPECT_TRUE(assigned.isKeyword());
}

TEST(SymbolTest, SymbolsLiveOnThePrivateHeap) {
  unsigned long live = gramLiveAllocations();
  Symbol* t = new TerminalSymbol(1, "t", false);
  Symbol* n = new NonTerminalSymbol(400, "N");
  ASSERT_NE(t, nullptr);
  ASSERT_NE(n, nullptr);
  // Exactly two more blocks for two symbols: a name must not take an allocation of its own.
  EXPECT_EQ(gramLiveAllocations(), live + 2);
  delete t;
  delete n;
  EXPECT_EQ(gramLiveAllocations(), live);

  // Makes the next allocation fail. The new expression must then yield null without running the
  // constructor, and the count must stay at the baseline.
  gramFailAt(1, false);
  Symbol* refused = new TerminalSymbol(2, "u", false);
  // Clears the fault before the checks, so that it can't reach later allocations.
  gramFailAt(0, false);
  EXPECT_EQ(refused, nullptr);
  EXPECT_EQ(gramLiveAllocations(), live);
}

}  // namespace
