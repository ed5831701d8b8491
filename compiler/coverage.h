// What a corpus reached of a grammar: the parse-table cells, the rules and
// the elements with expansion names that the parses of its accepted
// inputs used; for every cell never used, a shortest input that uses it,
// written as a corpus case to be added.
#ifndef SYNLIB_COMPILER_COVERAGE_H
#define SYNLIB_COMPILER_COVERAGE_H

#include <map>
#include <ostream>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

#include "scanner.h"
#include "workbench.h"

namespace synlib {

class Coverage {
 public:
  // `workbench` must outlive the coverage.
  explicit Coverage(const Workbench& workbench);

  // Follows the parse of an accepted input's tokens through the table (an
  // ambiguous cell's alternatives in order, as the parser takes them) and
  // records what it used. Answers false when the walk found no parse
  // within its step limit; nothing is recorded then.
  bool add(const std::vector<Token>& tokens);

  // The summary, what was never reached, and a corpus case for each cell
  // never reached.
  void write(std::ostream& out) const;

 private:
  using Cell = std::pair<int, int>;       // non-terminal, lookahead
  using Use = std::tuple<int, int, int>;  // non-terminal, lookahead, rule

  const Workbench& w;
  std::map<Cell, std::vector<int>> table;  // the loaded cells, their rules in order
  std::set<Cell> cells;                    // reached
  std::set<std::pair<int, int>> rules;     // non-terminal, rule: reached
  std::size_t unfollowed = 0;              // inputs add() gave up on
};

}  // namespace synlib

#endif
