// A loaded grammar's keyword table as the scanner asks it, word by word,
// made once per parse driver. It answers for every word of at most 40
// characters what the keyword table's find answers, without the copy of
// the word, the name hash and the comparisons that find makes: through an
// open-addressing table of the names (find), and through a tree of the
// names' characters that the scanner walks while it reads a word
// (matchWord).
#ifndef SYNLIB_PARSER_KEYWORD_INDEX_H
#define SYNLIB_PARSER_KEYWORD_INDEX_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace synlib {

class LoadedGrammar;

class KeywordIndex {
 public:
  // The keywords of `grammar`, which must outlive the index unchanged.
  explicit KeywordIndex(const LoadedGrammar& grammar);
  // Names and their terminals (nonzero) as a keyword table would answer
  // them: the first of two equal names is the one found.
  explicit KeywordIndex(const std::vector<std::pair<std::string, int>>& names);

  bool empty() const { return slots.empty(); }
  // The keyword terminal named `word`, or 0.
  int find(std::string_view word) const {
    if (slots.empty()) return 0;
    for (std::size_t i = hashOf(word) & mask;; i = (i + 1) & mask) {
      const Slot& slot = slots[i];
      if (slot.terminal == 0) return 0;
      if (slot.length == word.size() &&
          std::memcmp(names.data() + slot.offset, word.data(), word.size()) == 0)
        return slot.terminal;
    }
  }

  // What find answers for the word ([A-Za-z0-9_]*, as long as it goes)
  // that begins at `p`, before `end`; with `fold`, for that word with its
  // ASCII capitals in lower case. Reads the word only while it can still be
  // a keyword: 0 as soon as no name goes on with its next byte, else the
  // terminal, with `*wordEnd` set to the end of the word. The index must
  // not be empty.
  int matchWord(const unsigned char* p, const unsigned char* end, bool fold,
                const unsigned char** wordEnd) const {
    const unsigned char* const classOf = fold ? foldedClasses : classes;
    const std::uint32_t* const next = edges.data();
    std::uint32_t node = root;
    for (;; ++p) {
      const unsigned c = p == end ? 0u : classOf[*p];
      if (c == 0) {
        *wordEnd = p;
        return terminalAt[node / width];
      }
      node = next[node + c];
      if (node == 0) return 0;
    }
  }

 private:
  struct Slot {
    std::uint32_t offset = 0;  // the name in `names`
    std::uint16_t length = 0;
    std::uint16_t terminal = 0;  // 0: an empty slot
  };

  static std::size_t hashOf(std::string_view word) {
    std::uint32_t hash = 2166136261u;
    for (char c : word) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    return hash;
  }

  void add(std::string_view name, int terminal);
  void addToTree(std::string_view name, int terminal);

  std::vector<Slot> slots;  // a power of two, at most half full
  std::size_t mask = 0;
  std::string names;

  // The tree: node n's edges are edges[n * width + class], each the next
  // node times width, or 0 (no name goes on so). Node 0 is that dead end
  // and node 1 the root (`root`, its edges' offset).
  // A byte's class is 0 when it is no word byte, 1 for a word byte that no
  // name holds, else one for each byte that a name holds; foldedClasses
  // gives capitals the class of their small letter.
  std::uint32_t width = 2;
  std::uint32_t root = 2;
  std::vector<std::uint32_t> edges;
  std::vector<std::uint16_t> terminalAt;  // node -> the name's terminal, or 0
  unsigned char classes[256] = {};
  unsigned char foldedClasses[256] = {};
};

}  // namespace synlib

#endif
