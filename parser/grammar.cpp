/*
 * Lists a grammar's filled slots and writes its symbols and rules as text; ruleText goes through
 * notationName, which leaves all but terminal 1 to displayName.
 */
#include "grammar.h"

namespace synlib {

std::vector<int> Grammar::terminals() const {
  std::vector<int> out;
  for (int n = 1; n < kFirstNonTerminalNumber; ++n)
    if (has(n)) out.push_back(n);
  return out;
}

std::vector<int> Grammar::nonTerminals() const {
  std::vector<int> out;
  for (int n = kFirstNonTerminalNumber; n < kSlots; ++n)
    if (has(n)) out.push_back(n);
  return out;
}

std::string displayName(const Grammar& grammar, int number) {
  // An empty or out-of-range slot still gets a readable name: 0, which the loaded model stores for
  // an element without a symbol, comes out as "#0".
  if (!grammar.has(number)) return "#" + std::to_string(number);
  const GrammarSymbol& s = grammar.at(number);
  if (number == kEndTerminal && s.name == kEndName) return "end of input";
  if (s.keyword) return "'" + s.name + "'";
  return s.name;
}

std::string notationName(const Grammar& grammar, int number) {
  return number == kEndTerminal ? std::string(kEndName) : displayName(grammar, number);
}

std::string ruleText(const Grammar& grammar, const Rule& rule) {
  if (rule.isEmpty()) return "empty";
  std::string out;
  for (const Element& e : rule.elements) {
    if (!out.empty()) out += ' ';
    out += notationName(grammar, e.symbol);
    if (!e.expansion.empty()) out += " @" + e.expansion;
  }
  return out;
}

}  // namespace synlib
