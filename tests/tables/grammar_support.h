// Helpers for the compiled grammar tests: a caller-owned grammar, a model of
// a grammar by the builder calls that make it, files and folders. The text
// form of a grammar, the image writer and the expected-grammar model are
// the one oracle that the fuzz targets use too (fuzz/support/grammar_model.h).
#ifndef SYNLIB_TESTS_TABLES_GRAMMAR_SUPPORT_H
#define SYNLIB_TESTS_TABLES_GRAMMAR_SUPPORT_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "support/exact_copy.h"
#include "support/grammar_model.h"
#include "support/temp_folder.h"
#include "synlib.h"

namespace grammar_test {

using test_support::TempFolder;

using Bytes = std::vector<unsigned char>;

using fuzz::describeGrammar;
using fuzz::describeKeywords;
using fuzz::describeRule;
using fuzz::ImageBuilder;

// A symbol array and keyword table owned as a parser owns them; deletes
// every symbol and the table at the end.
struct LoadedGrammar {
  LoadedGrammar() : keywords(newKeywords()) {
    for (Symbol*& slot : symbols) slot = nullptr;
  }
  ~LoadedGrammar() {
    for (Symbol*& slot : symbols) {
      delete slot;
      slot = nullptr;
    }
    deleteKeywords(keywords);
  }
  LoadedGrammar(const LoadedGrammar&) = delete;
  LoadedGrammar& operator=(const LoadedGrammar&) = delete;

  int filledSlots() const {
    int filled = 0;
    for (Symbol* slot : symbols) filled += slot != nullptr;
    return filled;
  }
  NonTerminalSymbol* nonTerminal(int number) {
    return static_cast<NonTerminalSymbol*>(symbols[number]);
  }

  Symbol* symbols[kSymbolSlots];
  KeywordTable* keywords;
};

// describeGrammar and describeKeywords of a caller-owned grammar together:
// everything a load may change.
inline std::string describeAll(const LoadedGrammar& grammar) {
  return describeGrammar(grammar.symbols) + describeKeywords(grammar.keywords);
}

// A grammar as the builder calls that make it, with what loading its file
// must give. Numbers, names and expansion names are those the calls pass;
// the expectations apply the cuts and merges themselves.
struct GrammarModel {
  struct Element {
    unsigned symbol;
    std::string expansion;
  };
  struct Entry {
    unsigned number;
    std::string name;
    bool keyword;
  };
  struct Factor {
    unsigned nonTerminal, rule, element;
    std::string expansion;
  };
  struct Cell {
    unsigned nonTerminal, terminal, rule;
  };

  std::vector<Entry> symbols;   // in order of addSymbol
  std::vector<Factor> factors;  // in order of addRuleFactor
  std::vector<Cell> cells;      // in order of addParsingTableEntry

  // Replays the calls through the builder after initTables; every one must
  // be accepted.
  void build() const {
    ASSERT_EQ(initTables(), 0);
    for (const Entry& s : symbols) {
      ASSERT_EQ(addSymbol(static_cast<int>(s.number), s.name.c_str(), s.keyword), 0) << s.number;
    }
    for (const Factor& f : factors) {
      ASSERT_EQ(addRuleFactor(static_cast<int>(f.nonTerminal), static_cast<int>(f.rule),
                              static_cast<int>(f.element), f.expansion.c_str()),
                0);
    }
    for (const Cell& c : cells) {
      ASSERT_EQ(addParsingTableEntry(static_cast<int>(c.nonTerminal), static_cast<int>(c.terminal),
                                     static_cast<int>(c.rule)),
                0);
    }
  }

  // The rules of each non-terminal, by position, as the factors make them.
  std::map<unsigned, std::vector<std::vector<Element>>> rules() const {
    std::map<unsigned, std::vector<std::vector<Element>>> result;
    for (const Factor& f : factors) {
      auto& list = result[f.nonTerminal];
      if (f.rule > list.size()) list.emplace_back();
      list[std::min<std::size_t>(f.rule, list.size()) - 1].push_back({f.element, cut(f.expansion)});
    }
    return result;
  }

  // The cells the builder keeps: those whose rule exists.
  std::vector<Cell> keptCells() const {
    auto all = rules();
    std::vector<Cell> kept;
    for (const Cell& c : cells) {
      if (c.rule >= 1 && c.rule <= all[c.nonTerminal].size()) kept.push_back(c);
    }
    return kept;
  }

  std::size_t elementCount() const { return factors.size(); }

  // 44 (S + 1) + 48 (R + 1) + 6 (T + 1).
  std::size_t fileSize() const {
    return 44 * (symbols.size() + 1) + 48 * (elementCount() + 1) + 6 * (keptCells().size() + 1);
  }

  // describeGrammar of the grammar that loading the file must give.
  std::string expected() const {
    fuzz::ExpectedGrammar grammar;
    for (const Entry& s : symbols) {
      fuzz::ExpectedSymbol& e = grammar[s.number];
      e.name = cut(s.name);
      e.terminal = s.number < static_cast<unsigned>(kFirstNonTerminal);
      e.keyword = e.terminal && s.keyword;
    }
    for (const auto& owner : rules()) {
      for (std::size_t p = 0; p < owner.second.size(); ++p) {
        fuzz::ExpectedRule rule{static_cast<unsigned>(p + 1), {}};
        for (const Element& e : owner.second[p]) rule.elements.push_back({e.symbol, e.expansion});
        grammar[owner.first].rules.push_back(rule);
      }
    }
    // Repeated cells of one lookahead merge into one ambiguous entry that
    // keeps the place of the first.
    for (const Cell& c : keptCells()) grammar[c.nonTerminal].addCell(c.terminal, c.rule);
    return fuzz::describeExpected(grammar);
  }

  static std::string cut(const std::string& text) { return text.substr(0, kNameMax); }
};

// A grammar of `terminals` terminals (a third of them keywords, a few of
// those in one keyword bucket) and `nonTerminals` non-terminals, added in
// shuffled order, with up to four rules of one to seven elements each,
// expansion names of every length, and table cells that repeat lookaheads
// and name missing rules.
inline GrammarModel generateGrammar(unsigned seed, int terminals, int nonTerminals) {
  std::mt19937 random(seed);
  auto below = [&](unsigned bound) { return static_cast<unsigned>(random() % bound); };
  GrammarModel model;

  std::vector<unsigned> numbers;
  for (unsigned n = 1; n < static_cast<unsigned>(kFirstNonTerminal); ++n) numbers.push_back(n);
  std::shuffle(numbers.begin(), numbers.end(), random);
  numbers.resize(static_cast<std::size_t>(terminals));
  std::vector<unsigned> nonTerminalNumbers;
  for (unsigned n = kFirstNonTerminal; n < static_cast<unsigned>(kSymbolSlots); ++n) {
    nonTerminalNumbers.push_back(n);
  }
  std::shuffle(nonTerminalNumbers.begin(), nonTerminalNumbers.end(), random);
  nonTerminalNumbers.resize(static_cast<std::size_t>(nonTerminals));

  const std::string long40(40, 'L');
  int inBucket = 0;
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    unsigned n = numbers[i];
    GrammarModel::Entry entry{n, "t" + std::to_string(n), i % 3 == 0};
    if (entry.keyword) {
      entry.name = "kw" + std::to_string(n);
      // Eight keywords in bucket 0 outgrow its first capacity of 6, so
      // loading them reallocates that bucket's item array.
      if (inBucket < 8) {
        for (unsigned k = 0;; ++k) {
          std::string candidate = "b" + std::to_string(n) + "_" + std::to_string(k);
          TerminalSymbol probe(1, candidate.c_str(), true);
          if (probe.hash() % kKeywordBuckets == 0) {
            entry.name = candidate;
            break;
          }
        }
        ++inBucket;
      }
    } else if (i % 7 == 1) {
      entry.name = "same";  // terminals that aren't keywords may share a name
    } else if (i % 11 == 2) {
      entry.name = long40.substr(0, 30) + std::to_string(n) + std::string(20, 'x');  // cut to 40
    } else if (i % 13 == 4) {
      entry.name = "\xE9t\xE9" + std::to_string(n);
    }
    model.symbols.push_back(entry);
  }
  for (std::size_t i = 0; i < nonTerminalNumbers.size(); ++i) {
    unsigned n = nonTerminalNumbers[i];
    std::string name = i % 5 == 0 ? "_NonTerminal_" + std::to_string(n) : "N" + std::to_string(n);
    if (i == 3) name = "";
    if (i == 4) name = long40;
    model.symbols.push_back({n, name, i % 4 == 0});  // the flag counts for terminals only
  }
  std::shuffle(model.symbols.begin(), model.symbols.end(), random);

  std::vector<unsigned> all;
  for (const auto& s : model.symbols) all.push_back(s.number);
  auto expansion = [&]() -> std::string {
    switch (below(6)) {
      case 0:
        return "on" + std::to_string(below(1000));
      case 1:
        return std::string(40, 'e');
      case 2:
        return std::string(39, 'f') + std::to_string(below(10)) + "overflow";
      default:
        return "";
    }
  };

  // Each rule's first element comes in rule order; the rest interleave.
  std::vector<unsigned> ruleCount(nonTerminalNumbers.size());
  std::vector<GrammarModel::Factor> later;
  for (std::size_t i = 0; i < nonTerminalNumbers.size(); ++i) {
    ruleCount[i] = below(5);
    for (unsigned r = 1; r <= ruleCount[i]; ++r) {
      model.factors.push_back({nonTerminalNumbers[i], r, all[below(all.size())], expansion()});
      unsigned more = below(7);
      for (unsigned e = 0; e < more; ++e) {
        later.push_back({nonTerminalNumbers[i], r, all[below(all.size())], expansion()});
      }
    }
  }
  std::shuffle(later.begin(), later.end(), random);
  model.factors.insert(model.factors.end(), later.begin(), later.end());

  for (std::size_t i = 0; i < nonTerminalNumbers.size(); ++i) {
    if (ruleCount[i] == 0) continue;
    unsigned cellCount = below(6);
    unsigned repeated = all[below(all.size())];
    for (unsigned c = 0; c < cellCount; ++c) {
      unsigned lookahead = below(3) == 0 ? repeated : all[below(all.size())];
      unsigned rule = 1 + below(ruleCount[i] + 1);  // one past the last now and then
      model.cells.push_back({nonTerminalNumbers[i], lookahead, rule});
    }
  }
  std::shuffle(model.cells.begin(), model.cells.end(), random);
  return model;
}

// Loads `image` with the length-taking readGrammar (checked) or the
// trusting one.
inline int loadImage(const Bytes& image, LoadedGrammar& grammar, bool checked) {
  return checked ? readGrammar(image.data(), image.size(), grammar.symbols, grammar.keywords)
                 : readGrammar(image.data(), grammar.symbols, grammar.keywords);
}

inline Bytes readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeFile(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

using test_support::exactCopy;

// Where two byte strings first differ, for readable failures; -1 when equal.
inline long firstDifference(const Bytes& a, const Bytes& b) {
  std::size_t common = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < common; ++i) {
    if (a[i] != b[i]) return static_cast<long>(i);
  }
  return a.size() == b.size() ? -1 : static_cast<long>(common);
}

}  // namespace grammar_test

#endif
