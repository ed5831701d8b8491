// The pure-virtual trap and the case of one character: the kind-specific
// operations of a bare Symbol raise software exception 0xE0000002, which a
// handler can let go on (the call then answers 0) and which stops the
// process when nothing takes it.
#include <gtest/gtest.h>

#include "platform/system.h"
#include "synlib.h"
#include "trap_catcher.h"

namespace {

// A symbol that is neither terminal nor non-terminal, as an object is while
// its constructor or destructor runs.
class BareSymbol : public Symbol {
 public:
  BareSymbol() : Symbol(1, "bare") {}
};

TEST(TrapTest, EveryKindSpecificOperationTrapsAndAnswersZero) {
  CaughtTraps caught;
  TrapCatcher catcher(&caught);
  BareSymbol bare;
  Symbol& symbol = bare;
  char buffer[2 * kNameMax + 1] = "junk";
  EXPECT_EQ(symbol.isTerminal(), 0);
  EXPECT_FALSE(symbol.isKeyword());
  symbol.getMassagedName(buffer);
  EXPECT_STREQ(buffer, "");
  EXPECT_EQ(symbol.derivesSymbol(1), 0);
  symbol.clearFunctionPointers();
  EXPECT_EQ(caught.calls, 5);
  EXPECT_EQ(caught.code, 0xE0000002u);
  EXPECT_EQ(caught.code, kPureVirtualTrap);
  // The identity operations are no trap.
  EXPECT_EQ(symbol.hash(), TerminalSymbol(2, "bare", false).hash());
  EXPECT_EQ(symbol == "bare", 1);
  EXPECT_EQ(caught.calls, 5);
}

using TrapDeathTest = ::testing::Test;

TEST_F(TrapDeathTest, AnUntakenTrapStopsTheProcessWithItsCode) {
  BareSymbol bare;
  Symbol& symbol = bare;
  EXPECT_DEATH(symbol.isTerminal(), SYNLIB_UNTAKEN_TRAP_MESSAGE);
  // Once a catcher is gone, the trap stops the process again.
  EXPECT_DEATH(
      {
        { TrapCatcher gone(nullptr); }
        symbol.derivesSymbol(3);
      },
      SYNLIB_UNTAKEN_TRAP_MESSAGE);
}

// On POSIX systems the letters are A to Z only; Windows follows code page
// 1252, where 0xC9 is an upper-case letter whose lower case is 0xE9.
constexpr bool kCodePage1252 = SYNLIB_CODE_PAGE_1252_CASE;

TEST(CaseTest, LettersAToZAndTheSystemsOwnUpperCaseLetters) {
  const struct {
    unsigned char ch;
    bool upper;
    unsigned char lower;
  } cases[] = {
      {'A', true, 'a'},    {'M', true, 'm'},    {'Z', true, 'z'},
      {'a', false, 'a'},   {'z', false, 'z'},   {'@', false, '@'},
      {'[', false, '['},   {'0', false, '0'},   {'_', false, '_'},
      {0xE9, false, 0xE9}, {0xFF, false, 0xFF}, {0xC9, kCodePage1252, kCodePage1252 ? 0xE9 : 0xC9},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isUpperChar(static_cast<char>(c.ch)), c.upper) << int(c.ch);
    EXPECT_EQ(static_cast<unsigned char>(lowerChar(static_cast<char>(c.ch))), c.lower) << int(c.ch);
  }
}

}  // namespace
