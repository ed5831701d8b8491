// The library frame: the builder's symbol table and keyword table, the
// builder's first two entry points, and createSymbol, which the builder and
// the grammar-file loader share.
#include "tables/frame.h"

#include "synlib/builder.h"
#include "synlib/keywords.h"
#include "synlib/symbol.h"

namespace {

// Both null until initTables has succeeded; kept until the process ends.
// Slot n of the symbol table holds the symbol numbered n; slot 0 stays
// null. The keyword table refers to the table's keywords and owns none.
Symbol** symbolTable = nullptr;
KeywordTable* keywordTable = nullptr;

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
int createSymbol(Symbol** symbols, Hash<TerminalSymbol, 31, 6>* keywords, unsigned short number,
                 const char* name, bool keyword) {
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
