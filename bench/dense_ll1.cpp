/*
 * Flattens a loaded grammar into the arrays that DenseLL1::parse walks. A first pass hands out
 * rows and the columns already known; a second gathers cells and right-hand sides, which may still
 * add columns. Only then is the width final, so the table is laid out last. parse needs a build
 * that returned true, since it indexes these arrays without checks.
 */
#include "dense_ll1.h"

#include <limits>
#include <map>

#include "loaded_grammar.h"
#include "synlib.h"

namespace bench {

// `error` must point to a string and is written only on the paths that return false. Entries of
// `terminalOfKind` index `columnOf`, so they must lie below kFirstNonTerminal.
bool DenseLL1::build(const synlib::LoadedGrammar& grammar, int endTerminal, int emptyTerminal,
                     const std::vector<int>& terminalOfKind, std::string* error) {
  // Columns: every terminal in the order first met (the end terminal
  // first), and one last column that no cell fills, for the kinds that no
  // terminal stands for. Rows: every non-terminal in number order.
  std::vector<int> columnOf(kFirstNonTerminal, -1);
  auto columnFor = [&](int terminal) {
    if (columnOf[static_cast<std::size_t>(terminal)] < 0)
      columnOf[static_cast<std::size_t>(terminal)] = static_cast<int>(columns++);
    return columnOf[static_cast<std::size_t>(terminal)];
  };
  columns = 0;
  endColumn = static_cast<std::uint16_t>(columnFor(endTerminal));
  std::vector<int> rowOf(kSymbolSlots, -1);
  std::vector<NonTerminalSymbol*> rows;
  for (int number = kFirstNonTerminal; number < kSymbolSlots; ++number) {
    if (NonTerminalSymbol* nt = grammar.getNonTerminal(number)) {
      rowOf[static_cast<std::size_t>(number)] = static_cast<int>(rows.size());
      rows.push_back(nt);
    }
  }
  const int start = grammar.getModel().start;
  if (start < kFirstNonTerminal || rowOf[static_cast<std::size_t>(start)] < 0) {
    *error = "the grammar has no start symbol";
    return false;
  }
  for (NonTerminalSymbol* nt : rows)
    for (int position = 1; MtabPair* pair = nt->getMtab(position); ++position)
      if (pair->terminal < kFirstNonTerminal) columnFor(pair->terminal);
  for (int terminal : terminalOfKind)
    if (terminal > 0) columnFor(terminal);

  // The rules, numbered in the order their cells are met; each one's
  // right-hand side in push order, without the empty terminal. A
  // non-terminal's code is kRowCode plus its row.
  std::map<ProdRule*, int> ruleOf;
  std::vector<std::vector<std::uint16_t>> rules;
  struct Cell {
    std::size_t row;
    int terminal;
    int rule;
  };
  // Cells keep the terminal rather than a table offset, because the row width can still grow while
  // later rules are read.
  std::vector<Cell> cells;
  for (std::size_t row = 0; row < rows.size(); ++row) {
    NonTerminalSymbol* nt = rows[row];
    for (int position = 1; MtabPair* pair = nt->getMtab(position); ++position) {
      if (pair->terminal >= kFirstNonTerminal) continue;
      if (pair->rule->isAmbiguous()) {
        *error = "the grammar has an ambiguous cell";
        return false;
      }
      // The number offered is the index that push_back below will fill, so a rule shared by
      // several cells is read once.
      auto [found, added] = ruleOf.try_emplace(pair->rule, static_cast<int>(rules.size()));
      if (added) {
        std::vector<std::uint16_t> codes;
        PruleRHSymbol* element = nullptr;
        // Walking from the end puts the last element first: for `A = x y` the codes are y, x, and
        // parse, pushing in that order, pops x first.
        pair->rule->end();
        while (pair->rule->back(&element)) {
          if (element == nullptr || element->isMarker()) continue;
          const int number = element->getSymbol()->getNumber();
          if (number == emptyTerminal) continue;
          if (number < kFirstNonTerminal) {
            codes.push_back(static_cast<std::uint16_t>(columnFor(number)));
          } else if (rowOf[static_cast<std::size_t>(number)] >= 0) {
            codes.push_back(
                static_cast<std::uint16_t>(kRowCode + rowOf[static_cast<std::size_t>(number)]));
          } else {
            *error = "a rule names a missing non-terminal";
            return false;
          }
        }
        rules.push_back(std::move(codes));
      }
      cells.push_back(Cell{row, pair->terminal, found->second});
    }
  }
  // No columnFor call may follow: with columns 0 to 4 handed out, `none` is 5 and the width is 6.
  const std::size_t none = columns++;
  table.assign(rows.size() * columns, -1);
  // A repeated cell (which loading would have merged) keeps its first rule.
  for (const Cell& cell : cells) {
    std::int16_t& entry =
        table[cell.row * columns +
              static_cast<std::size_t>(columnOf[static_cast<std::size_t>(cell.terminal)])];
    if (entry < 0) entry = static_cast<std::int16_t>(cell.rule);
  }
  ruleStart.clear();
  rhs.clear();
  for (const auto& codes : rules) {
    // Rules of 2, 0 and 3 codes give starts 0, 2, 2 and a closing 5; the empty rule spans 2 to 2
    // and pushes nothing.
    ruleStart.push_back(static_cast<std::uint32_t>(rhs.size()));
    rhs.insert(rhs.end(), codes.begin(), codes.end());
  }
  ruleStart.push_back(static_cast<std::uint32_t>(rhs.size()));
  // A kind left at `none` meets -1 in every row and equals no code in `rhs`, so parse rejects it.
  columnOfKind.assign(terminalOfKind.size(), static_cast<std::uint16_t>(none));
  for (std::size_t kind = 0; kind < terminalOfKind.size(); ++kind)
    if (terminalOfKind[kind] > 0)
      columnOfKind[kind] =
          static_cast<std::uint16_t>(columnOf[static_cast<std::size_t>(terminalOfKind[kind])]);
  startCode = static_cast<std::uint16_t>(kRowCode + rowOf[static_cast<std::size_t>(start)]);
  return true;
}

}  // namespace bench
