/*
 * Draws a large random grammar as plain lists of builder calls, replays them into the library's
 * tables and turns the result into an image in memory. makeGrammarPlan() fills symbols, then
 * elements, then cells, all from one generator, so an added or reordered draw changes what is
 * drawn after it. buildGrammar() replays the lists in that order, and writeGrammarImage() builds
 * on it and goes through a temporary file. The counting methods and countRecords() give the sizes
 * of a plan and of an image.
 */
#include "synthetic_grammar.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <utility>

#include "synlib.h"

namespace bench {

namespace {

// Stems that give names of ordinary lengths; a few names are padded to the
// full 40 characters so that whole name fields are copied too.
const char* const kStems[] = {"Expr",      "Statement", "ArgumentList", "Ident",   "Block",
                              "TypeName",  "Literal",   "Decl",         "Op",      "CaseArm",
                              "Qualifier", "Param",     "Import",       "Pattern", "Index"};
// Also the modulus for picking a stem, so adding a stem changes the names drawn from a given seed.
constexpr std::size_t kStemCount = sizeof kStems / sizeof kStems[0];

// One draw picks both the stem and the padding. With 15 stems, draw 34 gives stem 4, "Block", and
// is a multiple of 17, so nameOf("T", 7, 34) is "TBlock_7" filled with x to 40 characters. The
// number keeps names distinct.
std::string nameOf(const char* prefix, int number, unsigned draw) {
  std::string name = prefix;
  name += kStems[draw % kStemCount];
  name += '_';
  name += std::to_string(number);
  if (draw % 17 == 0) name.resize(40, 'x');
  return name;
}

}  // namespace

std::size_t GrammarPlan::keywordCount() const {
  return static_cast<std::size_t>(
      std::count_if(symbols.begin(), symbols.end(), [](const SymbolCall& s) { return s.keyword; }));
}

std::size_t GrammarPlan::namedElementCount() const {
  return static_cast<std::size_t>(std::count_if(
      elements.begin(), elements.end(), [](const ElementCall& e) { return !e.expansion.empty(); }));
}

// Rule numbers restart at 1 for each non-terminal, so a rule is identified by the pair; the set
// folds its elements into one entry.
std::size_t GrammarPlan::ruleCount() const {
  std::set<std::pair<int, int>> rules;
  for (const ElementCall& e : elements) rules.insert({e.nonTerminal, e.rule});
  return rules.size();
}

std::size_t GrammarPlan::repeatedCellCount() const {
  std::set<std::pair<int, int>> seen;
  std::size_t repeated = 0;
  for (const CellCall& c : cells) {
    // insert() reports false for a pair already present, so three cells on one pair count as two
    // repeats.
    if (!seen.insert({c.nonTerminal, c.terminal}).second) ++repeated;
  }
  return repeated;
}

GrammarPlan makeGrammarPlan(unsigned seed, std::size_t cellsTotal) {
  constexpr int kTerminals = kFirstNonTerminal - 1;
  constexpr int kNonTerminals = kSymbolSlots - kFirstNonTerminal;
  std::mt19937 random(seed);
  // The bound must not be 0, as it is a divisor.
  auto below = [&](unsigned bound) { return static_cast<unsigned>(random() % bound); };

  GrammarPlan plan;
  for (int number = 1; number <= kTerminals; ++number) {
    bool keyword = number % 4 == 0;
    plan.symbols.push_back({number, nameOf(keyword ? "kw" : "T", number, random()), keyword});
  }
  for (int number = kFirstNonTerminal; number < kSymbolSlots; ++number) {
    plan.symbols.push_back({number, nameOf("", number, random()), false});
  }

  // 3 to 9 rules a non-terminal, 1 to 7 elements a rule; elements refer to
  // any symbol, non-terminals a little more often than their share.
  std::vector<int> rulesOf(kSymbolSlots, 0);
  // The rule count is kept by symbol number, so that the cells below pick among rules that exist.
  for (int nt = kFirstNonTerminal; nt < kSymbolSlots; ++nt) {
    int rules = 3 + static_cast<int>(below(7));
    rulesOf[nt] = rules;
    for (int rule = 1; rule <= rules; ++rule) {
      int length = 1 + static_cast<int>(below(7));
      for (int position = 1; position <= length; ++position) {
        // One draw in three gives a terminal, the others a non-terminal; a rule may refer to its
        // own non-terminal.
        int symbol = below(3) == 0 ? 1 + static_cast<int>(below(kTerminals))
                                   : kFirstNonTerminal + static_cast<int>(below(kNonTerminals));
        std::string expansion;
        if (below(5) < 2) {
          expansion = "on" + std::string(kStems[below(kStemCount)]) + "_" + std::to_string(nt) +
                      "_" + std::to_string(rule) + "_" + std::to_string(position);
        }
        // The call carries no position: the order of the list alone tells where an element stands
        // in its rule.
        plan.elements.push_back({nt, rule, symbol, expansion});
      }
    }
  }

  // The cells are spread evenly over the non-terminals. Each table takes
  // distinct lookaheads in a random order, and about one cell in 25 repeats
  // an earlier lookahead of its table with another rule.
  std::vector<int> terminals;
  for (int t = 1; t <= kTerminals; ++t) terminals.push_back(t);
  for (int i = 0; i < kNonTerminals; ++i) {
    int nt = kFirstNonTerminal + i;
    // Differences of rounded running totals, so the shares add up to exactly cellsTotal. With
    // 100000 cells and 1600 non-terminals (62.5 each) the first gets 62, the second 125 - 62 = 63.
    std::size_t cells = cellsTotal * static_cast<std::size_t>(i + 1) / kNonTerminals -
                        cellsTotal * static_cast<std::size_t>(i) / kNonTerminals;
    std::shuffle(terminals.begin(), terminals.end(), random);
    std::vector<GrammarPlan::CellCall> table;
    std::size_t fresh = 0;
    while (table.size() < cells) {
      int rule = 1 + static_cast<int>(below(static_cast<unsigned>(rulesOf[nt])));
      // The first cell has nothing to repeat, and the empty test also keeps below() from getting
      // 0.
      if (!table.empty() && below(25) == 0) {
        table.push_back({nt, table[below(static_cast<unsigned>(table.size()))].terminal, rule});
      } else {
        // Walks the shuffled terminals, so fresh lookaheads are distinct until the list is used
        // up, then wraps round.
        table.push_back({nt, terminals[fresh++ % terminals.size()], rule});
      }
    }
    plan.cells.insert(plan.cells.end(), table.begin(), table.end());
  }
  return plan;
}

// Goes on after a refused call and adds up the answers, so 0 means that every step was accepted.
int buildGrammar(const GrammarPlan& plan) {
  int refused = initTables();
  for (const GrammarPlan::SymbolCall& s : plan.symbols) {
    refused += addSymbol(s.number, s.name.c_str(), s.keyword);
  }
  for (const GrammarPlan::ElementCall& e : plan.elements) {
    refused += addRuleFactor(e.nonTerminal, e.rule, e.symbol, e.expansion.c_str());
  }
  for (const GrammarPlan::CellCall& c : plan.cells) {
    refused += addParsingTableEntry(c.nonTerminal, c.terminal, c.rule);
  }
  return refused;
}

std::vector<unsigned char> writeGrammarImage(const GrammarPlan& plan) {
  if (buildGrammar(plan) != 0) return {};
  // Must be a writable array: mkstemp replaces the X's in place with the name it created.
  char path[] = "/tmp/synlib-bench-XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0) return {};
  // Only the name is needed from here on, since writeRules takes a path.
  close(fd);
  std::vector<unsigned char> image;
  if (writeRules(path) == 0) {
    std::ifstream in(path, std::ios::binary);
    image.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // Reached whether or not writeRules succeeded, so the temporary file goes either way.
  std::remove(path);
  return image;
}

// Reads the image as three runs of fixed-size records, each run ended by a record whose first two
// bytes are zero. An empty image gives zero counts.
RecordCounts countRecords(const std::vector<unsigned char>& image) {
  RecordCounts counts;
  const std::size_t sizes[] = {kSymbolRecordSize, kRuleRecordSize, kTableRecordSize};
  std::size_t* targets[] = {&counts.symbols, &counts.elements, &counts.cells};
  std::size_t at = 0;
  for (int section = 0; section < 3; ++section) {
    while (at + sizes[section] <= image.size()) {
      bool terminator = image[at] == 0 && image[at + 1] == 0;
      // Advances before the terminator test, so the next section starts just after the terminator.
      at += sizes[section];
      if (terminator) break;
      ++*targets[section];
    }
  }
  return counts;
}

void deleteSymbols(Symbol** symbols) {
  // Non-terminals first: their rules refer to the terminals.
  for (int number = kSymbolSlots - 1; number > 0; --number) {
    delete symbols[number];
    // Nulled slots make a second call harmless, since deleting null does nothing.
    symbols[number] = nullptr;
  }
}

}  // namespace bench
