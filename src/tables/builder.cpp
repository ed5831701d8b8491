// The builder's rule and table entry points: addRuleFactor and
// addParsingTableEntry. Both refuse (1) before initTables.
#include "synlib/builder.h"

#include "synlib/symbol.h"
#include "tables/frame.h"

namespace {

// The symbol at `number` of the builder's table when `number` lies in
// [low, kSymbolSlots) and the slot is filled; else null.
Symbol* symbolAt(Symbol** symbols, int number, int low) {
  if (number < low || number >= kSymbolSlots) return nullptr;
  return symbols[number];
}

}  // namespace

int addRuleFactor(int nonTerminal, int ruleNumber, int rhsNumber, const char* expansion) {
  Symbol** symbols = builderSymbols();
  if (symbols == nullptr) return 1;
  // From 400 on the builder's table holds non-terminals only.
  Symbol* owner = symbolAt(symbols, nonTerminal, kFirstNonTerminal);
  if (owner == nullptr) return 1;
  Symbol* element = symbolAt(symbols, rhsNumber, 0);
  if (element == nullptr) return 1;
  // addPrule takes a null expansion as "".
  return static_cast<NonTerminalSymbol*>(owner)->addPrule(
      element, static_cast<unsigned short>(ruleNumber), expansion);
}

int addParsingTableEntry(int nonTerminal, int terminal, int ruleNumber) {
  Symbol** symbols = builderSymbols();
  if (symbols == nullptr) return 1;
  Symbol* owner = symbolAt(symbols, nonTerminal, kFirstNonTerminal);
  if (owner == nullptr) return 1;
  // Any filled slot serves as lookahead, whatever its kind.
  if (symbolAt(symbols, terminal, 0) == nullptr) return 1;
  return static_cast<NonTerminalSymbol*>(owner)->createMtab(
      static_cast<unsigned short>(terminal), static_cast<unsigned short>(ruleNumber));
}
