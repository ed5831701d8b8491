// LL(1) analysis of a Grammar: nullable symbols, FIRST and FOLLOW sets, the
// parse table with its conflicts (each with a shortest input that reaches
// it), left recursion (direct, indirect and hidden behind nullable
// prefixes), and unreachable and unproductive non-terminals.
//
// The end of the input is terminal 1 ($end): FOLLOW of the start symbol
// holds it. An element of terminal 2 ($empty) derives nothing.
#ifndef SYNLIB_PARSER_ANALYSIS_H
#define SYNLIB_PARSER_ANALYSIS_H

#include <algorithm>
#include <bitset>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "diagnostics.h"
#include "grammar.h"

namespace synlib {

using TerminalSet = std::bitset<kFirstNonTerminalNumber>;

enum class ConflictKind { kFirstFirst, kFirstFollow, kFollowFollow };
const char* conflictKindName(ConflictKind kind);

struct Conflict {
  int nonTerminal = 0;
  int terminal = 0;
  std::vector<int> rules;  // the competing rule numbers, ascending
  ConflictKind kind = ConflictKind::kFirstFirst;
  bool reachable = false;    // whether some input reaches the cell
  std::vector<int> example;  // terminals of a shortest such input, the lookahead last
  bool exampleCut = false;   // the example was longer than kMaxExampleTokens
};

constexpr std::size_t kMaxExampleTokens = 60;

// The rule numbers of one table cell, ascending. Nearly every cell holds
// one rule: up to kInlineRules stay in the cell itself, so that a table of
// half a million cells makes no allocation per cell.
class CellRules {
 public:
  static constexpr std::size_t kInlineRules = 2;

  CellRules() = default;
  explicit CellRules(const std::vector<int>& rules) { assign(rules.data(), rules.size()); }
  CellRules(const CellRules& other) { assign(other.begin(), other.size()); }
  CellRules(CellRules&& other) noexcept : count(other.count), spilled(std::move(other.spilled)) {
    std::copy(other.inlineRules, other.inlineRules + kInlineRules, inlineRules);
    other.count = 0;
  }
  CellRules& operator=(CellRules other) noexcept {
    count = other.count;
    std::copy(other.inlineRules, other.inlineRules + kInlineRules, inlineRules);
    spilled = std::move(other.spilled);
    other.count = 0;
    return *this;
  }

  std::size_t size() const { return count; }
  const int* begin() const { return count <= kInlineRules ? inlineRules : spilled.get(); }
  const int* end() const { return begin() + count; }
  int operator[](std::size_t i) const { return begin()[i]; }
  // The numbers as a vector, for comparing with other lists of rules.
  operator std::vector<int>() const { return std::vector<int>(begin(), end()); }

 private:
  void assign(const int* rules, std::size_t size) {
    count = size;
    spilled.reset(size > kInlineRules ? new int[size] : nullptr);
    std::copy(rules, rules + size, size > kInlineRules ? spilled.get() : inlineRules);
  }

  std::size_t count = 0;
  int inlineRules[kInlineRules] = {};
  std::unique_ptr<int[]> spilled;  // all `count` of them, when more than kInlineRules
};

struct TableCell {
  int terminal = 0;
  CellRules rules;  // more than one makes a conflict
};

struct Analysis {
  std::vector<char> nullable;       // by symbol number
  std::vector<TerminalSet> first;   // by symbol number
  std::vector<TerminalSet> follow;  // by non-terminal number
  std::vector<char> productive;
  std::vector<char> reachable;
  std::map<int, std::vector<TableCell>> table;  // non-terminal -> cells, ascending terminal
  std::vector<Conflict> conflicts;
  std::vector<std::vector<int>>
      leftRecursion;  // cycles A -> ... -> A, the first symbol repeated last

  // FIRST of `elements[from..]`; `*nullable` tells whether they all derive nothing.
  TerminalSet firstOf(const std::vector<Element>& elements, std::size_t from, bool* nullable) const;
};

// Analyses `grammar`; linear in its size apart from the fixpoints of the
// sets, which are bounded by the number of symbols.
Analysis analyze(const Grammar& grammar);

// A shortest complete input (its terminals, the end of the input left
// out) whose parse applies rule `rule` of `nonTerminal` with lookahead
// `terminal`: the input that reaches that table cell. False when no input
// does, or when a shortest one is longer than `limit` terminals.
bool shortestInputThrough(const Grammar& grammar, const Analysis& analysis, int nonTerminal,
                          int terminal, int rule, std::size_t limit, std::vector<int>* input);

// A cycle of leftRecursion as its names joined by " -> ".
std::string cycleText(const Grammar& grammar, const std::vector<int>& cycle);

}  // namespace synlib

#endif
