// readGrammar's table section against loadMtab called for every table
// record, as a loader without any knowledge of the tables would: the same
// entries in the same order, the same ambiguous rules with the same
// alternatives, and the tables' cursors standing in the same place, on
// generated grammars with hundreds of cells per non-terminal.
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "grammar_support.h"
#include "synlib.h"

namespace {

using grammar_test::Bytes;
using grammar_test::describeGrammar;
using grammar_test::ImageBuilder;
using grammar_test::LoadedGrammar;

struct Cell {
  unsigned nonTerminal, terminal, rule;
};

struct Plan {
  std::vector<unsigned> terminals;
  std::vector<std::pair<unsigned, unsigned>> nonTerminals;  // number, rules
  std::vector<Cell> cells;
};

// Non-terminals with up to 40 rules and runs of cells; lookaheads repeat
// (ambiguous cells, merged into entries that are not the table's last),
// some are non-terminal numbers, 0, or beyond the array, and some rule
// numbers name no rule. Runs of one non-terminal's records are mostly
// whole, but some resume after another non-terminal's run, and some cells
// name a non-terminal that the image lacks. The last four non-terminals
// have one run each, which ends on a lookahead that the run loaded before,
// so that their tables' cursors stand where the merge's search leaves
// them: on the table's first entry for one, anywhere for the others.
Plan makePlan(unsigned seed, unsigned cellsPerRun) {
  std::mt19937 random(seed);
  auto below = [&](unsigned bound) { return static_cast<unsigned>(random() % bound); };
  Plan plan;
  for (unsigned t = 1; t < 350; ++t) plan.terminals.push_back(t);
  for (unsigned n = 0; n < 12; ++n) plan.nonTerminals.push_back({400 + 3 * n, 1 + below(40)});
  for (unsigned run = 0; run < 30; ++run) {
    unsigned which = run < 12 ? run : below(8);  // later runs resume earlier tables
    auto [nonTerminal, rules] = plan.nonTerminals[which];
    if (run % 7 == 6) nonTerminal = 401;  // no such non-terminal
    const std::size_t first = plan.cells.size();
    for (unsigned i = 0, n = cellsPerRun / 2 + below(cellsPerRun); i < n; ++i) {
      unsigned terminal = below(360);                    // some beyond 349: no symbol
      if (below(40) == 0) terminal = 400 + below(1700);  // a non-terminal's number or more
      if (below(200) == 0) terminal = 0;
      unsigned rule = 1 + below(rules + 2);  // some beyond the last rule
      if (below(100) == 0) rule = 0;
      plan.cells.push_back({nonTerminal, terminal, rule});
    }
    if (which < 8) continue;
    std::vector<unsigned> entered;  // lookaheads of the run's cells that made or merged an entry
    for (std::size_t i = first; i < plan.cells.size(); ++i) {
      const Cell& cell = plan.cells[i];
      if (cell.terminal < kSymbolSlots && cell.rule >= 1 && cell.rule <= rules)
        entered.push_back(cell.terminal);
    }
    unsigned repeated = which == 8 ? entered.front() : entered[below(entered.size())];
    plan.cells.push_back({nonTerminal, repeated, 1 + below(rules)});
  }
  return plan;
}

// The image of `plan`, with its table section or without.
Bytes makeImage(const Plan& plan, bool withTables) {
  ImageBuilder image;
  for (unsigned t : plan.terminals) image.symbol(t, "t" + std::to_string(t), t % 5 == 0);
  for (auto [nonTerminal, rules] : plan.nonTerminals) image.symbol(nonTerminal, "N");
  image.end();
  for (auto [nonTerminal, rules] : plan.nonTerminals)
    for (unsigned rule = 1; rule <= rules; ++rule) image.rule(nonTerminal, rule, 1 + rule % 300);
  image.end();
  if (withTables)
    for (const Cell& cell : plan.cells) image.table(cell.nonTerminal, cell.terminal, cell.rule);
  image.end();
  return image.data();
}

// Where a list's cursor stands, told by the positions that two steps
// forward and two back deliver from it (0 for none). Moves the cursor.
template <class T, int N>
std::string probeCursor(List<T, N>& list) {
  std::ostringstream text;
  auto positionOf = [&list](T* element) {
    for (unsigned i = 1; i <= list.getCount(); ++i)
      if (list.at(i) == element) return i;
    return 0u;
  };
  T* element = nullptr;
  for (int step = 0; step < 4; ++step) {
    element = nullptr;
    int delivered = step < 2 ? list.next(&element) : list.back(&element);
    text << " " << (delivered ? positionOf(element) : 0);
  }
  return text.str();
}

// The cursors of every table and of every ambiguous rule's alternatives.
std::string describeCursors(LoadedGrammar& grammar) {
  std::ostringstream text;
  for (int number = kFirstNonTerminal; number < kSymbolSlots; ++number) {
    NonTerminalSymbol* owner = grammar.nonTerminal(number);
    if (owner == nullptr) continue;
    std::vector<AmbiguousProdRule*> ambiguous;
    for (int position = 1; MtabPair* pair = owner->getMtab(position); ++position)
      if (pair->rule->isAmbiguous())
        ambiguous.push_back(static_cast<AmbiguousProdRule*>(pair->rule));
    auto* table = const_cast<List<MtabPair, 10>*>(owner->getMtabs());
    text << number << ":" << probeCursor(*table);
    for (AmbiguousProdRule* rule : ambiguous) text << " |" << probeCursor(*rule->getAlternatives());
    text << "\n";
  }
  return text.str();
}

class TableLoadTest : public ::testing::TestWithParam<unsigned> {};

TEST_P(TableLoadTest, LoadsWhatLoadMtabForEveryRecordLoads) {
  const unsigned cellsPerRun = GetParam();
  for (unsigned seed = 1; seed <= 4; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const Plan plan = makePlan(seed, cellsPerRun);
    const Bytes whole = makeImage(plan, true);
    // The trusting loader: the checked one refuses the records that this
    // plan puts out of range, and loads the tables through the same code.
    LoadedGrammar loaded;
    ASSERT_EQ(grammar_test::loadImage(whole, loaded, false), 0);

    LoadedGrammar reference;
    ASSERT_EQ(grammar_test::loadImage(makeImage(plan, false), reference, false), 0);
    for (const Cell& cell : plan.cells) {
      NonTerminalSymbol* owner =
          cell.nonTerminal < kSymbolSlots ? reference.nonTerminal(cell.nonTerminal) : nullptr;
      if (owner == nullptr || cell.terminal >= kSymbolSlots) continue;
      ASSERT_EQ(owner->loadMtab(static_cast<unsigned short>(cell.terminal),
                                static_cast<unsigned short>(cell.rule)),
                0);
    }

    // The cursors first: describing a grammar looks every entry up, which
    // moves the tables' cursors.
    EXPECT_EQ(describeCursors(loaded), describeCursors(reference));
    const std::string expected = describeGrammar(reference.symbols);
    ASSERT_NE(expected.find("ambiguous"), std::string::npos);  // merges were made
    EXPECT_EQ(describeGrammar(loaded.symbols), expected);
  }
}

// Runs of 10 to 30 cells (within a table's first blocks) and of 200 to
// 600 (tables of many blocks, as compiled grammars have).
INSTANTIATE_TEST_SUITE_P(CellsPerRun, TableLoadTest, ::testing::Values(20u, 400u));

}  // namespace
