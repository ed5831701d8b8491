// A loaded grammar's keyword table as the scanner asks it, word by word:
// an open-addressing table of the keywords' names, made once per parse
// driver. It answers for every word of at most 40 characters what the
// keyword table's find answers, without the copy of the word, the name
// hash and the comparisons that find makes.
#ifndef SYNLIB_PARSER_KEYWORD_INDEX_H
#define SYNLIB_PARSER_KEYWORD_INDEX_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace synlib {

class LoadedGrammar;

class KeywordIndex {
 public:
  // The keywords of `grammar`, which must outlive the index unchanged.
  explicit KeywordIndex(const LoadedGrammar& grammar);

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

  std::vector<Slot> slots;  // a power of two, at most half full
  std::size_t mask = 0;
  std::string names;
};

}  // namespace synlib

#endif
