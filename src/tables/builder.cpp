// The grammar builder: the builder's symbol table and keyword table, its
// four entry points (initTables, addSymbol, addRuleFactor,
// addParsingTableEntry) and createSymbol, which the builder and the
// grammar-file loader share. Every entry point but initTables refuses (1)
// before initTables.
#include "synlib/builder.h"

#include "synlib/keywords.h"
#include "synlib/symbol.h"
#include "tables/frame.h"
#include "tables/heap.h"

namespace {

// Both null until initTables has succeeded; kept until the process ends.
// Slot n of the symbol table holds the symbol numbered n; slot 0 stays
// null. The keyword table refers to the table's keywords and owns none.
Symbol** symbolTable = nullptr;
KeywordTable* keywordTable = nullptr;

// The symbol at `number` of the builder's table when `number` lies in
// [low, kSymbolSlots) and the slot is filled; else null.
Symbol* symbolAt(Symbol** symbols, int number, int low) {
  if (number < low || number >= kSymbolSlots) return nullptr;
  return symbols[number];
}

}  // namespace

Symbol** builderSymbols() { return symbolTable; }

KeywordTable* builderKeywords() { return keywordTable; }

int initTables() {
  // Both tables are had before either replaces the old one, which then
  // stays in use when the heap gives out.
  Symbol** symbols = static_cast<Symbol**>(gramAlloc(kSymbolSlots * sizeof(Symbol*)));
  if (symbols == nullptr) return 1;
  KeywordTable* keywords = new KeywordTable();
  if (keywords == nullptr) {
    gramFree(symbols);
    return 1;
  }
  for (int slot = 0; slot < kSymbolSlots; ++slot) symbols[slot] = nullptr;
  symbolTable = symbols;
  keywordTable = keywords;
  return 0;
}

int addSymbol(int number, const char* name, bool keyword) {
  if (symbolTable == nullptr || name == nullptr) return 1;
  if (number < 1 || number >= kSymbolSlots) return 1;
  if (symbolTable[number] != nullptr) return 1;
  // Every terminal, keyword or not, is kept from taking a keyword's name;
  // find cuts the name to 40 characters, as the symbol will.
  if (number < kFirstNonTerminal && keywordTable->find(name) != nullptr) return 1;
  return createSymbol(symbolTable, keywordTable, static_cast<unsigned short>(number), name,
                      keyword);
}

// A keyword without a table to go into (`keywords` null) is refused like
// one the heap can't file.
int createSymbol(Symbol** symbols, KeywordTable* keywords, unsigned short number, const char* name,
                 bool keyword) {
  if (number >= kFirstNonTerminal) {
    NonTerminalSymbol* nonTerminal = new NonTerminalSymbol(number, name);
    if (nonTerminal == nullptr) return 1;
    symbols[number] = nonTerminal;
    return 0;
  }
  TerminalSymbol* terminal = new TerminalSymbol(number, name, keyword);
  if (terminal == nullptr) return 1;
  if (keyword && (keywords == nullptr || !keywords->insert(terminal))) {
    delete terminal;
    return 1;
  }
  symbols[number] = terminal;
  return 0;
}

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
