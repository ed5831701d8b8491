#include "keyword_index.h"

#include <synlib.h>

#include <utility>

#include "loaded_grammar.h"

namespace synlib {

KeywordIndex::KeywordIndex(const LoadedGrammar& grammar) {
  KeywordTable* keywords = grammar.getKeywords();
  if (keywords == nullptr) return;
  // The table holds the grammar's keyword terminals; each name is filed
  // with what find answers for it (the first keyword of that name).
  std::vector<std::pair<std::string_view, int>> found;
  for (int number = 1; number < kFirstNonTerminalNumber; ++number) {
    Symbol* symbol = grammar.getSymbol(number);
    if (symbol == nullptr || !symbol->isKeyword()) continue;
    const TerminalSymbol* first = keywords->find(symbol->getName());
    if (first != nullptr && symbol->getName()[0] != '\0')
      found.emplace_back(symbol->getName(), first->getNumber());
  }
  if (found.empty()) return;
  std::size_t size = 4;
  while (size < 2 * found.size()) size *= 2;
  slots.resize(size);
  mask = size - 1;
  for (const auto& [name, terminal] : found) {
    std::size_t i = hashOf(name) & mask;
    while (slots[i].terminal != 0 &&
           std::string_view(names.data() + slots[i].offset, slots[i].length) != name)
      i = (i + 1) & mask;
    if (slots[i].terminal != 0) continue;  // the name is in already
    slots[i].offset = static_cast<std::uint32_t>(names.size());
    slots[i].length = static_cast<std::uint16_t>(name.size());
    slots[i].terminal = static_cast<std::uint16_t>(terminal);
    names += name;
  }
}

}  // namespace synlib
