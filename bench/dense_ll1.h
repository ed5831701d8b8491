// The dense-table LL(1) parser a user would write instead: the grammar's
// table as one array of rule numbers by (non-terminal row, terminal
// column), each rule's right-hand side as symbol codes in push order, and
// a loop over a stack of codes that calls the scanner for each token. The
// table is read once from a grammar that synlib compiled and loaded (its
// parse tables by getMtab, its rules by end and back), so it parses exactly
// the language of the synlib parse; an ambiguous cell is refused.
#ifndef SYNLIB_BENCH_DENSE_LL1_H
#define SYNLIB_BENCH_DENSE_LL1_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace synlib {
class LoadedGrammar;
}

namespace bench {

class DenseLL1 {
 public:
  // Reads the table of `grammar`; `terminalOfKind` gives the synlib
  // terminal of each scanner kind (0 for one that no terminal stands for).
  // False with `*error` when the grammar has an ambiguous cell or no start.
  bool build(const synlib::LoadedGrammar& grammar, int endTerminal, int emptyTerminal,
             const std::vector<int>& terminalOfKind, std::string* error);

  // Parses the tokens of `lexer` (whose next() answers scanner kinds);
  // true when they form a sentence followed by the end.
  template <class Lexer>
  bool parse(Lexer& lexer) const {
    const std::int16_t* const cells = table.data();
    const std::uint16_t* const codes = rhs.data();
    const std::uint32_t* const starts = ruleStart.data();
    const std::uint16_t* const column = columnOfKind.data();
    const std::size_t width = columns;
    std::vector<std::uint16_t> stack(256);
    std::size_t top = 0;
    stack[top++] = endColumn;
    stack[top++] = startCode;
    std::uint16_t lookahead = column[lexer.next()];
    while (top > 0) {
      const std::uint16_t code = stack[--top];
      if (code < kRowCode) {
        if (code != lookahead) return false;
        if (code == endColumn) return true;
        lookahead = column[lexer.next()];
        continue;
      }
      const std::int16_t rule = cells[(code - kRowCode) * width + lookahead];
      if (rule < 0) return false;
      const std::uint32_t from = starts[rule], to = starts[rule + 1];
      if (top + (to - from) > stack.size()) stack.resize(2 * stack.size() + (to - from));
      for (std::uint32_t i = from; i < to; ++i) stack[top++] = codes[i];
    }
    return false;
  }

 private:
  // Codes below it are terminals' columns; a non-terminal's is this plus
  // its row.
  static constexpr std::uint16_t kRowCode = 400;

  std::vector<std::int16_t> table;          // rows * columns rule indexes, -1 for none
  std::vector<std::uint16_t> rhs;           // codes, each rule's last element first
  std::vector<std::uint32_t> ruleStart;     // rule -> its codes in rhs; one more at the end
  std::vector<std::uint16_t> columnOfKind;  // scanner kind -> column
  std::size_t columns = 0;
  std::uint16_t endColumn = 0;
  std::uint16_t startCode = 0;
};

}  // namespace bench

#endif
