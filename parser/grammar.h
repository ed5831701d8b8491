// The tool's own picture of a grammar: numbered symbols, each non-terminal
// with its numbered rules. The grammar reader builds it from a grammar text,
// the loaded-file view builds it from a compiled grammar; the analysis, the
// emitter, the dumper and the parse driver read it.
//
// Numbering follows the compiled file: terminals 1 to 399, non-terminals
// 400 to 1999. Two terminals are reserved: 1 is the end of the input
// ("$end") and 2 stands for the empty right-hand side ("$empty"): a rule
// that derives nothing is stored as the one element $empty, because the
// compiled file keeps rules only through their elements.
#ifndef SYNLIB_PARSER_GRAMMAR_H
#define SYNLIB_PARSER_GRAMMAR_H

#include <string>
#include <vector>

#include "diagnostics.h"
#include "synlib/symbol.h"

namespace synlib {

// The library's numbering and name limit, under the names the tool uses.
constexpr int kSlots = kSymbolSlots;
constexpr int kFirstNonTerminalNumber = kFirstNonTerminal;
constexpr int kEndTerminal = 1;
constexpr int kEmptyTerminal = 2;
constexpr int kMaxNameLength = kNameMax;
// Rule numbers are 16-bit in a compiled file.
constexpr std::size_t kMaxRulesPerNonTerminal = 65535;
constexpr const char* kEndName = "$end";
constexpr const char* kEmptyName = "$empty";

inline bool isTerminalNumber(int number) { return number >= 1 && number < kFirstNonTerminalNumber; }
inline bool isNonTerminalNumber(int number) {
  return number >= kFirstNonTerminalNumber && number < kSlots;
}

struct Element {
  int symbol = 0;
  std::string expansion;  // "" for none
  Location where;
};

struct Rule {
  std::vector<Element> elements;  // never empty: an empty rule holds $empty
  Location where;

  // true for the rule that derives nothing (the one element $empty).
  bool isEmpty() const { return elements.size() == 1 && elements[0].symbol == kEmptyTerminal; }
};

enum class TerminalKind { kNone, kReserved, kLiteral, kKeyword, kToken };

struct GrammarSymbol {
  int number = 0;  // 0: the slot is empty
  std::string name;
  bool keyword = false;
  TerminalKind kind = TerminalKind::kNone;  // for terminals made by the reader
  bool helper = false;                      // a non-terminal made for ( ), [ ] or { }
  Location where;                           // first appearance (definition for non-terminals)
  std::vector<Rule> rules;                  // non-terminals: rule k at index k - 1
};

struct Grammar {
  Grammar() : symbols(kSlots) {}

  std::vector<GrammarSymbol> symbols;  // indexed by number
  int start = 0;                       // the start symbol, 0 when there is none

  bool has(int number) const {
    return number > 0 && number < kSlots && symbols[number].number == number;
  }
  const GrammarSymbol& at(int number) const { return symbols[number]; }
  GrammarSymbol& at(int number) { return symbols[number]; }
  // The numbers of the filled slots, ascending.
  std::vector<int> terminals() const;
  std::vector<int> nonTerminals() const;
};

// How a symbol is written in messages and reports: literal terminals keep
// their quotes ("+"), keywords get single quotes ('if'), $end reads "end of
// input", everything else its name.
std::string displayName(const Grammar& grammar, int number);
// How a symbol is written in grammar notation (rules, sets, tables): as
// displayName, but terminal 1 always as "$end".
std::string notationName(const Grammar& grammar, int number);
// A rule's right-hand side in grammar notation ("Term \"+\" Term", "empty").
std::string ruleText(const Grammar& grammar, const Rule& rule);

}  // namespace synlib

#endif
