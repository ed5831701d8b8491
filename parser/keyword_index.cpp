/*
 * Builds two lookup structures from one list of names: a hash table that holds them all, and a
 * character tree for the word-shaped ones. The constructor from a grammar only gathers the list
 * and hands it to the other constructor. That one must number the byte classes before it adds to
 * the tree, because the number of classes fixes the width of a node.
 */
#include "keyword_index.h"

#include <synlib.h>

#include "diagnostics.h"
#include "grammar.h"
#include "loaded_grammar.h"

namespace synlib {

KeywordIndex::KeywordIndex(const LoadedGrammar& grammar) {
  KeywordTable* keywords = grammar.getKeywords();
  if (keywords == nullptr) return;
  // The table holds the grammar's keyword terminals; each name is filed
  // with what find answers for it (the first keyword of that name).
  std::vector<std::pair<std::string, int>> found;
  for (int number = 1; number < kFirstNonTerminalNumber; ++number) {
    Symbol* symbol = grammar.getSymbol(number);
    if (symbol == nullptr || !symbol->isKeyword()) continue;
    const TerminalSymbol* first = keywords->find(symbol->getName());
    if (first != nullptr && symbol->getName()[0] != '\0')
      found.emplace_back(symbol->getName(), first->getNumber());
  }
  *this = KeywordIndex(found);
}

KeywordIndex::KeywordIndex(const std::vector<std::pair<std::string, int>>& found) {
  if (found.empty()) return;
  // Three names give 8 slots and mask 7. Since at least half the slots stay empty, a probe for an
  // absent name ends at an empty one.
  std::size_t size = 4;
  while (size < 2 * found.size()) size *= 2;
  slots.resize(size);
  mask = size - 1;
  // The tree's classes: one for each byte that a word-shaped name holds.
  std::vector<const std::pair<std::string, int>*> words;
  for (const auto& entry : found)
    if (isWord(entry.first) && entry.first.size() <= static_cast<std::size_t>(kMaxNameLength))
      words.push_back(&entry);
  for (int b = 0; b < 256; ++b)
    if (isWordChar(static_cast<char>(b))) classes[b] = 1;
  // Classes 0 and 1 are taken, so the bytes of "if" and "int" get i=2, f=3, n=4, t=5, and the
  // width becomes 6.
  unsigned char count = 2;
  for (const auto* entry : words)
    for (char c : entry->first)
      if (classes[static_cast<unsigned char>(c)] == 1)
        classes[static_cast<unsigned char>(c)] = count++;
  for (int b = 0; b < 256; ++b)
    foldedClasses[b] = b >= 'A' && b <= 'Z' ? classes[b - 'A' + 'a'] : classes[b];
  width = count;
  root = width;
  // Nodes 0 and 1, the dead end and the root, start without edges or terminals.
  edges.assign(2 * width, 0);
  terminalAt.assign(2, 0);
  for (const auto& [name, terminal] : found) add(name, terminal);
  for (const auto* entry : words) addToTree(entry->first, entry->second);
}

void KeywordIndex::add(std::string_view name, int terminal) {
  std::size_t i = hashOf(name) & mask;
  while (slots[i].terminal != 0 &&
         std::string_view(names.data() + slots[i].offset, slots[i].length) != name)
    i = (i + 1) & mask;
  if (slots[i].terminal != 0) return;  // the name is in already
  slots[i].offset = static_cast<std::uint32_t>(names.size());
  slots[i].length = static_cast<std::uint16_t>(name.size());
  slots[i].terminal = static_cast<std::uint16_t>(terminal);
  names += name;
}

void KeywordIndex::addToTree(std::string_view name, int terminal) {
  std::uint32_t node = root;
  for (char c : name) {
    const std::size_t edge = node + classes[static_cast<unsigned char>(c)];
    if (edges[edge] == 0) {
      // The new node begins where `edges` ends now, so its offset is stored before the array
      // grows. With width 6, the first node made is at 12, and 12 / 6 = 2 is its index in
      // `terminalAt`, which must grow in step.
      edges[edge] = static_cast<std::uint32_t>(edges.size());
      edges.resize(edges.size() + width, 0);
      terminalAt.push_back(0);
    }
    node = edges[edge];
  }
  std::uint16_t& at = terminalAt[node / width];
  if (at == 0) at = static_cast<std::uint16_t>(terminal);  // the first of equal names
}

}  // namespace synlib
