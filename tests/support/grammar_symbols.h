// Writing a grammar model by hand, symbol by symbol, for the tests of what
// reads one (the EBNF view, the railroad page): shapes that a grammar text
// can't produce but a hand-made compiled file can.
#ifndef SYNLIB_TESTS_SUPPORT_GRAMMAR_SYMBOLS_H
#define SYNLIB_TESTS_SUPPORT_GRAMMAR_SYMBOLS_H

#include <string>
#include <vector>

#include "grammar.h"

namespace synlib {

// Files symbol `number` as `name` with `rules`, each a list of element
// symbol numbers without expansion names; a name starting with '_' is a
// helper of the compiler's.
inline void addSymbol(Grammar& g, int number, const std::string& name,
                      const std::vector<std::vector<int>>& rules) {
  GrammarSymbol& s = g.at(number);
  s.number = number;
  s.name = name;
  s.helper = name[0] == '_';
  for (const std::vector<int>& elements : rules) {
    Rule r;
    for (int e : elements) r.elements.push_back(Element{e, "", {}});
    s.rules.push_back(r);
  }
}

}  // namespace synlib

#endif
