// The one grammar oracle of the tests and the fuzz targets: a text form of
// a loaded grammar, a writer of image records by the format's own layout,
// and a model of an expected grammar that renders the same text, which both
// an independent reading of an image (ImageModel) and the builder calls of
// a test grammar (tests/tables/grammar_support.h) fill. Two grammars are the
// same when their texts are: every symbol with its number, name, kind and
// keyword flag; every rule with its position, stored number and elements
// (symbol and expansion name); every table entry with its lookahead and its
// rule, or the stored numbers of its alternatives; and the keyword table
// bucket by bucket.
#ifndef SYNLIB_FUZZ_SUPPORT_GRAMMAR_MODEL_H
#define SYNLIB_FUZZ_SUPPORT_GRAMMAR_MODEL_H

#include <bitset>
#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "grammar/keyword_buckets.h"
#include "support/check.h"
#include "synlib.h"

namespace fuzz {

using SlotSet = std::bitset<kSymbolSlots>;

inline void appendNumber(std::string& text, unsigned long value) { text += std::to_string(value); }

// The elements of `rule`, walked forwards by position and checked against
// the backward walk, as "symbol(expansion)" separated by spaces.
inline std::string describeRule(ProdRule* rule) {
  std::string text;
  std::vector<PruleRHSymbol*> forwards;
  for (int position = 1;; ++position) {
    unsigned short symbol = 0;
    char expansion[kNameMax + 1] = {};
    int at = position;
    rule->getNextRHS(&at, &symbol, expansion);
    if (at == 0) break;
    forwards.push_back(rule->getRHS()->at(static_cast<unsigned>(position)));
    if (position > 1) text += ' ';
    appendNumber(text, symbol);
    text += '(';
    text += expansion;
    text += ')';
  }
  std::vector<PruleRHSymbol*> backwards;
  PruleRHSymbol* element = nullptr;
  rule->end();
  while (rule->back(&element)) backwards.insert(backwards.begin(), element);
  FUZZ_CHECK(backwards == forwards);
  return text;
}

// Every symbol in `symbols` whose slot is in `slots`, in slot order.
inline std::string describeGrammar(Symbol* const* symbols, const SlotSet& slots) {
  std::string text;
  for (int number = 0; number < kSymbolSlots; ++number) {
    Symbol* symbol = symbols[number];
    if (!slots[number]) continue;
    if (symbol == nullptr) {
      text += "empty ";
      appendNumber(text, number);
      text += '\n';
      continue;
    }
    text += "symbol ";
    appendNumber(text, number);
    text += " #";
    appendNumber(text, symbol->getNumber());
    text += " '";
    text += symbol->getName();
    text += symbol->isTerminal() ? (symbol->isKeyword() ? "' keyword\n" : "' terminal\n")
                                 : (symbol->isKeyword() ? "' BAD\n" : "' nonterminal\n");
    if (symbol->isTerminal()) continue;
    auto* owner = static_cast<NonTerminalSymbol*>(symbol);
    for (int position = 1; ProdRule* rule = owner->getPrule(position); ++position) {
      FUZZ_CHECK(!rule->isAmbiguous() && rule->getOwner() == owner);
      text += "  rule ";
      appendNumber(text, position);
      text += " #";
      appendNumber(text, rule->getNumber());
      text += ": ";
      text += describeRule(rule);
      text += '\n';
    }
    for (int position = 1; MtabPair* pair = owner->getMtab(position); ++position) {
      FUZZ_CHECK(pair->rule != nullptr);
      // The first entry for a lookahead is the one the parser is given.
      FUZZ_CHECK(owner->lookupMTab(pair->terminal) != nullptr);
      text += "  cell ";
      appendNumber(text, pair->terminal);
      text += " -> ";
      if (pair->rule->isAmbiguous()) {
        auto* ambiguous = static_cast<AmbiguousProdRule*>(pair->rule);
        List<ProdRule, 5>* alternatives = ambiguous->getAlternatives();
        FUZZ_CHECK(ambiguous->getNumber() == 0 && alternatives->getCount() >= 2);
        text += "ambiguous";
        for (unsigned i = 1; i <= alternatives->getCount(); ++i) {
          FUZZ_CHECK(alternatives->at(i)->getOwner() == owner);
          text += ' ';
          appendNumber(text, alternatives->at(i)->getNumber());
        }
      } else {
        appendNumber(text, pair->rule->getNumber());
      }
      text += '\n';
    }
  }
  return text;
}

// Every filled slot of `symbols`, in slot order.
inline std::string describeGrammar(Symbol* const* symbols) {
  SlotSet filled;
  for (int number = 0; number < kSymbolSlots; ++number) filled[number] = symbols[number] != nullptr;
  return describeGrammar(symbols, filled);
}

// Symbol numbers of a keyword table, one list per bucket.
using BucketNumbers = std::vector<std::vector<unsigned>>;

// The symbol numbers that each bucket of `keywords` holds, in filing order.
inline BucketNumbers keywordBuckets(const KeywordTable* keywords) {
  BucketNumbers buckets(kKeywordBuckets);
  for (int i = 0; i < kKeywordBuckets; ++i) {
    const KeywordBuckets::Bucket* bucket = KeywordBuckets::getBucket(*keywords, i);
    if (bucket == nullptr) continue;
    FUZZ_CHECK(bucket->used >= 1 && bucket->used <= bucket->capacity);
    for (unsigned k = 0; k < bucket->used; ++k) buckets[i].push_back(bucket->items[k]->getNumber());
  }
  return buckets;
}

// "total n" and one line per non-empty bucket: its index and each item as
// name#number, the names taken from `symbols`.
inline std::string describeKeywords(unsigned long total, const BucketNumbers& buckets,
                                    Symbol* const* symbols) {
  std::string text = "total ";
  appendNumber(text, total);
  text += '\n';
  for (std::size_t i = 0; i < buckets.size(); ++i) {
    if (buckets[i].empty()) continue;
    appendNumber(text, i);
    text += ':';
    for (unsigned number : buckets[i]) {
      text += ' ';
      text += symbols[number] == nullptr ? "?" : symbols[number]->getName();
      text += '#';
      appendNumber(text, number);
    }
    text += '\n';
  }
  return text;
}

// The keyword table as its total and its buckets.
inline std::string describeKeywords(const KeywordTable* keywords) {
  std::string text = "total ";
  appendNumber(text, keywords->getTotal());
  text += '\n';
  for (int i = 0; i < kKeywordBuckets; ++i) {
    const KeywordBuckets::Bucket* bucket = KeywordBuckets::getBucket(*keywords, i);
    if (bucket == nullptr) continue;
    FUZZ_CHECK(bucket->used >= 1 && bucket->used <= bucket->capacity);
    appendNumber(text, static_cast<unsigned long>(i));
    text += ':';
    for (unsigned k = 0; k < bucket->used; ++k) {
      text += ' ';
      text += bucket->items[k]->getName();
      text += '#';
      appendNumber(text, bucket->items[k]->getNumber());
    }
    text += '\n';
  }
  return text;
}

// Lays out image records as the format defines them; `end` writes the
// terminator of the section in progress (call it three times). Names are
// copied into their 41-byte fields as given, up to 41 bytes, so a test can
// write a field without its NUL.
class ImageBuilder {
 public:
  ImageBuilder& symbol(unsigned number, const std::string& name, unsigned char flag = 0) {
    std::size_t at = grow(kSymbolRecordSize);
    put16(at, number);
    putText(at + 2, name);
    bytes_[at + 43] = flag;
    return *this;
  }
  ImageBuilder& rule(unsigned nonTerminal, unsigned ruleNumber, unsigned element,
                     const std::string& expansion = "") {
    std::size_t at = grow(kRuleRecordSize);
    put16(at, nonTerminal);
    put16(at + 2, ruleNumber);
    put16(at + 4, element);
    putText(at + 6, expansion);
    return *this;
  }
  ImageBuilder& table(unsigned nonTerminal, unsigned terminal, unsigned ruleNumber) {
    std::size_t at = grow(kTableRecordSize);
    put16(at, nonTerminal);
    put16(at + 2, terminal);
    put16(at + 4, ruleNumber);
    return *this;
  }
  ImageBuilder& end() {
    static const int sizes[] = {kSymbolRecordSize, kRuleRecordSize, kTableRecordSize};
    grow(static_cast<std::size_t>(sizes[sections++ % 3]));
    return *this;
  }
  // Offset at which the next record will start.
  std::size_t offset() const { return bytes_.size(); }
  std::vector<unsigned char>& data() { return bytes_; }
  const std::vector<unsigned char>& bytes() const { return bytes_; }

 private:
  std::size_t grow(std::size_t size) {
    std::size_t at = bytes_.size();
    bytes_.resize(at + size, 0);
    return at;
  }
  void put16(std::size_t at, unsigned value) {
    bytes_[at] = static_cast<unsigned char>(value & 0xFF);
    bytes_[at + 1] = static_cast<unsigned char>((value >> 8) & 0xFF);
  }
  void putText(std::size_t at, const std::string& text) {
    for (std::size_t i = 0; i < text.size() && i < static_cast<std::size_t>(kNameMax) + 1; ++i) {
      bytes_[at + i] = static_cast<unsigned char>(text[i]);
    }
  }

  std::vector<unsigned char> bytes_;
  int sections = 0;
};

// A grammar as it must read after a load (or a build): its symbols by
// number, each with its rules by position and its table entries in table
// order, rendered as describeGrammar renders a real one.
struct ExpectedRule {
  unsigned number;
  std::vector<std::pair<unsigned, std::string>> elements;  // symbol, expansion name
};
struct ExpectedCell {
  unsigned terminal;
  std::vector<unsigned> rules;  // stored numbers, in order of arrival
};
struct ExpectedSymbol {
  std::string name;
  bool terminal = false;
  bool keyword = false;
  std::vector<ExpectedRule> rules;
  std::vector<ExpectedCell> cells;

  // Adds a table entry for `terminal` and the rule numbered `rule`, or
  // merges it into the entry for `terminal` as an ambiguous alternative.
  void addCell(unsigned terminal, unsigned rule) {
    for (ExpectedCell& c : cells) {
      if (c.terminal == terminal) {
        c.rules.push_back(rule);
        return;
      }
    }
    cells.push_back(ExpectedCell{terminal, {rule}});
  }
};
using ExpectedGrammar = std::map<unsigned, ExpectedSymbol>;

// What describeGrammar must answer for the slots of `grammar`.
inline std::string describeExpected(const ExpectedGrammar& grammar) {
  std::string text;
  for (const auto& s : grammar) {
    const ExpectedSymbol& e = s.second;
    text += "symbol ";
    appendNumber(text, s.first);
    text += " #";
    appendNumber(text, s.first);
    text += " '" + e.name;
    text += e.terminal ? (e.keyword ? "' keyword\n" : "' terminal\n") : "' nonterminal\n";
    for (std::size_t p = 0; p < e.rules.size(); ++p) {
      text += "  rule ";
      appendNumber(text, p + 1);
      text += " #";
      appendNumber(text, e.rules[p].number);
      text += ": ";
      for (std::size_t k = 0; k < e.rules[p].elements.size(); ++k) {
        if (k > 0) text += ' ';
        appendNumber(text, e.rules[p].elements[k].first);
        text += '(' + e.rules[p].elements[k].second + ')';
      }
      text += '\n';
    }
    for (const ExpectedCell& c : e.cells) {
      text += "  cell ";
      appendNumber(text, c.terminal);
      text += " -> ";
      if (c.rules.size() > 1) text += "ambiguous ";
      for (std::size_t k = 0; k < c.rules.size(); ++k) {
        if (k > 0) text += ' ';
        appendNumber(text, c.rules[k]);
      }
      text += '\n';
    }
  }
  return text;
}

// The grammar that loading an image must give, read from the image by rules
// of this file's own: records are taken as the format lays them out and
// applied as the loader's contract says. The image must be one that the
// checker accepted for an array whose filled slots are `taken`.
class ImageModel {
 public:
  ImageModel(const unsigned char* image, const SlotSet& taken) {
    std::size_t at = 0;
    for (;; at += kSymbolRecordSize) {
      unsigned number = u16(image + at);
      if (number == 0) break;
      FUZZ_CHECK(number < static_cast<unsigned>(kSymbolSlots) && !taken[number] &&
                 symbols.count(number) == 0);
      ExpectedSymbol& entry = symbols[number];
      entry.name = field(image + at + 2);
      entry.terminal = number < static_cast<unsigned>(kFirstNonTerminal);
      entry.keyword = entry.terminal && image[at + 43] != 0;
      if (entry.keyword) keywordOrder.push_back(number);
    }
    for (at += kSymbolRecordSize;; at += kRuleRecordSize) {
      unsigned owner = u16(image + at);
      if (owner == 0) break;
      unsigned rule = u16(image + at + 2);
      unsigned element = u16(image + at + 4);
      ExpectedSymbol* entry = nonTerminal(owner);
      if (entry == nullptr || symbols.count(element) == 0 || rule == 0) continue;
      std::vector<ExpectedRule>& rules = entry->rules;
      if (rule > rules.size()) rules.push_back(ExpectedRule{rule, {}});
      ExpectedRule& target = rule > rules.size() ? rules.back() : rules[rule - 1];
      target.elements.push_back({element, field(image + at + 6)});
    }
    for (at += kRuleRecordSize;; at += kTableRecordSize) {
      unsigned owner = u16(image + at);
      if (owner == 0) break;
      unsigned terminal = u16(image + at + 2);
      unsigned rule = u16(image + at + 4);
      ExpectedSymbol* entry = nonTerminal(owner);
      if (entry == nullptr || rule == 0 || rule > entry->rules.size()) continue;
      entry->addCell(terminal, entry->rules[rule - 1].number);
    }
  }

  // The slots the image fills.
  SlotSet slots() const {
    SlotSet result;
    for (const auto& s : symbols) result.set(s.first);
    return result;
  }

  // What describeGrammar must answer for those slots.
  std::string describe() const { return describeExpected(symbols); }

  // The keywords the image files, in the order they are filed.
  const std::vector<unsigned>& keywords() const { return keywordOrder; }

 private:
  // The entry of the non-terminal `number` read so far; null for a number
  // the symbol section did not give, or gave to a terminal.
  ExpectedSymbol* nonTerminal(unsigned number) {
    auto hit = symbols.find(number);
    return hit == symbols.end() || hit->second.terminal ? nullptr : &hit->second;
  }
  static unsigned u16(const unsigned char* at) { return at[0] | (at[1] << 8); }
  // A 41-byte name field up to its NUL (the checker made sure there is one).
  static std::string field(const unsigned char* at) {
    std::size_t length = 0;
    while (length < static_cast<std::size_t>(kNameMax) && at[length] != 0) ++length;
    FUZZ_CHECK(at[length] == 0);
    return std::string(reinterpret_cast<const char*>(at), length);
  }

  ExpectedGrammar symbols;
  std::vector<unsigned> keywordOrder;
};

}  // namespace fuzz

#endif
