// A compiled grammar loaded through the library: the caller-owned symbol
// array and keyword table that readGrammar fills, released again by the
// destructor, and the tool's own Grammar picture of what was loaded.
//
// The compiled file has no start marker: the start symbol is the
// non-terminal with the lowest number (400 in files that `synlib compile`
// writes).
#ifndef SYNLIB_PARSER_LOADED_GRAMMAR_H
#define SYNLIB_PARSER_LOADED_GRAMMAR_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "grammar.h"

class Symbol;
class NonTerminalSymbol;
template <class T, int Buckets, int FirstCapacity>
class Hash;
class TerminalSymbol;
class ProdRule;
class PruleRHSymbol;

namespace synlib {

// One entry of a loaded non-terminal's table.
struct LoadedTableCell {
  int terminal = 0;
  // The rules by their place among the non-terminal's rules (as the model
  // numbers them); an ambiguous cell's alternatives in their order.
  std::vector<int> rules;
  bool ambiguous = false;
};

// A rule as the parse engines read it: its right-hand side from the last
// element to the first (the order in which a predictive stack takes it),
// markers left out.
struct ParseRule {
  const ProdRule* rule = nullptr;
  std::vector<PruleRHSymbol*> pushed;
};

// What lookupMTab answers for one terminal of a non-terminal's table.
struct ParseCell {
  int terminal = 0;
  bool ambiguous = false;
  // The rules to try, in the reverse of their order (addRulesInRevTo):
  // the next one to try is at the back.
  std::vector<const ParseRule*> alternatives;
};

class LoadedGrammar {
 public:
  LoadedGrammar();
  ~LoadedGrammar();
  // Owns the loaded symbols and keyword table; copying would free them twice.
  LoadedGrammar(const LoadedGrammar&) = delete;
  LoadedGrammar& operator=(const LoadedGrammar&) = delete;

  // Reads the file at `path` and loads it. False with `*error` ("byte N:
  // image ends inside a record", "is a folder, not a file") when the file
  // can't be read or its image is malformed; nothing stays loaded then.
  bool loadFile(const std::string& path, std::string* error);
  // Loads an image of `length` bytes, checked whole before loading.
  bool loadImage(const unsigned char* image, std::size_t length, std::string* error);

  Symbol* getSymbol(int number) const;
  NonTerminalSymbol* getNonTerminal(int number) const;
  // The table of non-terminal `number` in the order it was loaded; empty
  // when there is no such non-terminal.
  std::vector<LoadedTableCell> getTableCells(int number) const;
  Hash<TerminalSymbol, 31, 6>* getKeywords() const { return keywords; }
  // Forgets every expansion-function address that the elements cache: to
  // be called before the library that provided them is unloaded.
  void clearFunctionPointers();
  // The loaded grammar as the tool sees it (names, keyword flags, rules).
  const Grammar& getModel() const { return model; }
  // The digest of the loaded image's bytes (digest.h); "" before a load.
  const std::string& getDigest() const { return digest; }

  // The cell that lookupMTab answers for `terminal` in the table of
  // non-terminal `nonTerminal`, or null, in constant time. The tables and
  // rules are read once at load and only read afterwards: a parse walks no
  // list with its built-in cursor and allocates nothing on the library's
  // heap, so parses on other threads may share the grammar.
  const ParseCell* getParseCell(int nonTerminal, int terminal) const {
    if (!isNonTerminalNumber(nonTerminal) || !isTerminalNumber(terminal)) return nullptr;
    const std::int32_t row =
        cellRows[static_cast<std::size_t>(nonTerminal - kFirstNonTerminalNumber)];
    if (row < 0) return nullptr;
    const std::int32_t at = cellIndex[static_cast<std::size_t>(row) * kFirstNonTerminalNumber +
                                      static_cast<std::size_t>(terminal)];
    return at < 0 ? nullptr : &parseCells[static_cast<std::size_t>(at)];
  }

 private:
  void release();
  void buildModel();
  bool readParseTables();

  std::vector<Symbol*> symbols;
  Hash<TerminalSymbol, 31, 6>* keywords = nullptr;
  Grammar model;
  // The cells of every table, a table's together in the order it was
  // loaded. A non-terminal with a table has a dense row of
  // kFirstNonTerminalNumber indices into parseCells (-1 for no cell), one
  // lookup by terminal: cellRows, by non-terminal number - 400, tells
  // which row (-1 for none). 1.6 kB a non-terminal, 2.6 MB at most.
  std::vector<ParseCell> parseCells;
  std::vector<std::int32_t> cellRows;
  std::vector<std::int32_t> cellIndex;
  std::unordered_map<const ProdRule*, ParseRule> parseRules;
  std::string digest;
};

struct ScannerSpec;

// "" when `scanner` (read from `tokensFile`) was written with the compiled
// file whose image `grammar` loaded (from `compiledFile`); else a message
// that names both files: the pair must not be used.
std::string describeTokensMismatch(const LoadedGrammar& grammar, const ScannerSpec& scanner,
                                   const std::string& compiledFile, const std::string& tokensFile);

// The display name of a loaded symbol: getMassagedName without the
// leading space that a non-terminal's starts with.
std::string massagedName(const Symbol& symbol);
// The same for the symbol numbered `number`; "" when there is none.
std::string massagedName(const LoadedGrammar& grammar, int number);

}  // namespace synlib

#endif
