// The pure-virtual trap and the system calls behind it: the kind-specific
// operations of a bare Symbol raise software exception 0xE0000002, which a
// vectored handler can let go on (the call then answers 0) and which stops
// the process when no handler does. Also the single-byte case functions.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "synlib.h"
#include "system.h"

namespace {

// A symbol that is neither terminal nor non-terminal, as an object is while
// its constructor or destructor runs.
class BareSymbol : public Symbol {
 public:
  BareSymbol() : Symbol(1, "bare") {}
};

struct Seen {
  int calls = 0;
  DWORD code = 0;
  DWORD flags = 99;
  DWORD arguments = 99;
};
Seen seen;

LONG WINAPI continueHandler(EXCEPTION_POINTERS* info) {
  ++seen.calls;
  seen.code = info->ExceptionRecord->ExceptionCode;
  seen.flags = info->ExceptionRecord->ExceptionFlags;
  seen.arguments = info->ExceptionRecord->NumberParameters;
  return EXCEPTION_CONTINUE_EXECUTION;
}

std::vector<int> order;
LONG WINAPI passFirst(EXCEPTION_POINTERS*) {
  order.push_back(1);
  return EXCEPTION_CONTINUE_SEARCH;
}
LONG WINAPI passSecond(EXCEPTION_POINTERS*) {
  order.push_back(2);
  return EXCEPTION_CONTINUE_SEARCH;
}
LONG WINAPI takeThird(EXCEPTION_POINTERS*) {
  order.push_back(3);
  return EXCEPTION_CONTINUE_EXECUTION;
}

TEST(TrapTest, EveryKindSpecificOperationTrapsAndAnswersZero) {
  PVOID handle = AddVectoredExceptionHandler(1, continueHandler);
  ASSERT_NE(handle, nullptr);
  seen = Seen();
  BareSymbol bare;
  Symbol& symbol = bare;
  char buffer[2 * kNameMax + 1] = "junk";
  EXPECT_EQ(symbol.isTerminal(), 0);
  EXPECT_FALSE(symbol.isKeyword());
  symbol.getMassagedName(buffer);
  EXPECT_STREQ(buffer, "");
  EXPECT_EQ(symbol.derivesSymbol(1), 0);
  symbol.clearFunctionPointers();
  EXPECT_EQ(seen.calls, 5);
  EXPECT_EQ(seen.code, 0xE0000002u);
  EXPECT_EQ(seen.code, kPureVirtualTrap);
  EXPECT_EQ(seen.flags, 0u);
  EXPECT_EQ(seen.arguments, 0u);
  // The identity operations are no trap.
  EXPECT_EQ(symbol.hash(), TerminalSymbol(2, "bare", false).hash());
  EXPECT_EQ(symbol == "bare", 1);
  EXPECT_EQ(seen.calls, 5);
  EXPECT_EQ(RemoveVectoredExceptionHandler(handle), 1u);
  EXPECT_EQ(RemoveVectoredExceptionHandler(handle), 0u);
}

TEST(TrapTest, HandlersAreOfferedTheExceptionInTheirOrder) {
  // `first` puts a handler in front of those installed before it.
  PVOID second = AddVectoredExceptionHandler(0, passSecond);
  PVOID third = AddVectoredExceptionHandler(0, takeThird);
  PVOID first = AddVectoredExceptionHandler(1, passFirst);
  order.clear();
  BareSymbol bare;
  EXPECT_EQ(static_cast<Symbol&>(bare).isTerminal(), 0);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(RemoveVectoredExceptionHandler(second), 1u);
  order.clear();
  RaiseException(0xE0000001, 0, 0, nullptr);
  EXPECT_EQ(order, (std::vector<int>{1, 3}));
  EXPECT_EQ(RemoveVectoredExceptionHandler(first), 1u);
  EXPECT_EQ(RemoveVectoredExceptionHandler(third), 1u);
}

ULONG_PTR received[3];
DWORD receivedCount;
LONG WINAPI keepArguments(EXCEPTION_POINTERS* info) {
  receivedCount = info->ExceptionRecord->NumberParameters;
  for (DWORD i = 0; i < receivedCount && i < 3; ++i) {
    received[i] = info->ExceptionRecord->ExceptionInformation[i];
  }
  return EXCEPTION_CONTINUE_EXECUTION;
}

TEST(TrapTest, ArgumentsReachTheHandler) {
  PVOID handle = AddVectoredExceptionHandler(1, keepArguments);
  const ULONG_PTR arguments[] = {7, 8, 9};
  RaiseException(0xE0000005, 0, 3, arguments);
  EXPECT_EQ(receivedCount, 3u);
  EXPECT_EQ(received[0], 7u);
  EXPECT_EQ(received[2], 9u);
  EXPECT_EQ(RemoveVectoredExceptionHandler(handle), 1u);
}

using TrapDeathTest = ::testing::Test;

TEST_F(TrapDeathTest, AnUntakenTrapStopsTheProcessWithItsCode) {
  BareSymbol bare;
  Symbol& symbol = bare;
  EXPECT_DEATH(symbol.isTerminal(), SYNLIB_UNTAKEN_TRAP_MESSAGE);
  // A handler that only passes the exception on doesn't stop that.
  EXPECT_DEATH(
      {
        AddVectoredExceptionHandler(1, passFirst);
        symbol.derivesSymbol(3);
      },
      SYNLIB_UNTAKEN_TRAP_MESSAGE);
}

// Our layer knows the letters A to Z only; the Windows functions follow code
// page 1252, where 0xC9 is an upper-case letter whose lower case is 0xE9.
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
    EXPECT_EQ(IsCharUpperA(static_cast<char>(c.ch)) != FALSE, c.upper) << int(c.ch);
    LPSTR lowered = CharLowerA(reinterpret_cast<LPSTR>(static_cast<ULONG_PTR>(c.ch)));
    EXPECT_EQ(reinterpret_cast<ULONG_PTR>(lowered), static_cast<ULONG_PTR>(c.lower)) << int(c.ch);
  }
}

TEST(CaseTest, CharLowerALowersAStringInPlace) {
  char text[] = "MiXeD_Case9\xC9";
  EXPECT_EQ(CharLowerA(text), text);
  EXPECT_STREQ(text, kCodePage1252 ? "mixed_case9\xE9" : "mixed_case9\xC9");
}

}  // namespace
