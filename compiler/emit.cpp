#include "emit.h"

#include <synlib.h>

#include <cstdio>
#include <fstream>

namespace synlib {

std::string tokensPath(const std::string& path) { return path + ".tokens"; }

bool emitGrammar(const Grammar& g, const Analysis& a, const ScannerSpec& scanner,
                 const std::string& path, std::string* error) {
  auto refused = [&](const std::string& what) {
    *error = "the library refused " + what;
    return false;
  };
  if (initTables() != 0) return refused("initTables (out of memory)");
  for (int n = 1; n < kSlots; ++n) {
    if (!g.has(n)) continue;
    const GrammarSymbol& s = g.at(n);
    if (addSymbol(n, s.name.c_str(), s.keyword) != 0)
      return refused("symbol " + std::to_string(n) + " (" + s.name + ")");
  }
  for (int n : g.nonTerminals()) {
    const auto& rules = g.at(n).rules;
    for (std::size_t k = 0; k < rules.size(); ++k)
      for (const Element& e : rules[k].elements)
        if (addRuleFactor(n, static_cast<int>(k) + 1, e.symbol, e.expansion.c_str()) != 0)
          return refused("an element of rule " + std::to_string(k + 1) + " of " + g.at(n).name);
  }
  for (const auto& [n, cells] : a.table)
    for (const TableCell& cell : cells)
      for (int rule : cell.rules)
        if (addParsingTableEntry(n, cell.terminal, rule) != 0)
          return refused("a table cell of " + g.at(n).name);
  if (writeRules(path.c_str()) != 0) {
    *error = "cannot write " + path;
    return false;
  }
  std::string tokens = tokensPath(path);
  std::string temporary = tokens + ".tmp";
  auto cannotWriteTokens = [&] {
    std::remove(temporary.c_str());
    *error = "cannot write " + tokens;
    return false;
  };
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << writeTokensText(scanner);
    out.close();
    if (!out) return cannotWriteTokens();
  }
  std::remove(tokens.c_str());
  if (std::rename(temporary.c_str(), tokens.c_str()) != 0) return cannotWriteTokens();
  return true;
}

}  // namespace synlib
