// The large synthetic grammar that the benchmarks build, write and load:
// every symbol slot used (399 terminals, a quarter of them keywords, and
// 1600 non-terminals), some 38,000 right-hand-side elements, about 40% of
// them with an expansion name, and 100,000 parse-table cells of which about
// 4% repeat a (non-terminal, lookahead) pair and so load as ambiguous rules.
// The plan is drawn from a fixed seed: every run builds the same grammar.
#ifndef SYNLIB_BENCH_SYNTHETIC_GRAMMAR_H
#define SYNLIB_BENCH_SYNTHETIC_GRAMMAR_H

#include <cstddef>
#include <string>
#include <vector>

class Symbol;

namespace bench {

// The builder calls of one grammar, in the order they are made.
struct GrammarPlan {
  struct SymbolCall {
    int number;
    std::string name;
    bool keyword;
  };
  struct ElementCall {
    int nonTerminal;
    int rule;
    int symbol;
    std::string expansion;  // "" for none
  };
  struct CellCall {
    int nonTerminal;
    int terminal;
    int rule;
  };
  std::vector<SymbolCall> symbols;
  std::vector<ElementCall> elements;
  std::vector<CellCall> cells;

  std::size_t keywordCount() const;
  std::size_t namedElementCount() const;
  std::size_t ruleCount() const;
  // Cells whose (non-terminal, lookahead) pair came earlier.
  std::size_t repeatedCellCount() const;
};

// The plan of the synthetic grammar: 2000 slots, `cellsTotal` table cells.
GrammarPlan makeGrammarPlan(unsigned seed = 20240531, std::size_t cellsTotal = 100000);

// The cells of the grammar of wide tables, about 312 a non-terminal: the
// width of the tables that compiled grammars of large languages have.
constexpr std::size_t kWideTableCells = 500000;

// initTables, then every builder call of `plan`. Answers the number of
// calls refused, which is 0 for a plan from makeGrammarPlan.
int buildGrammar(const GrammarPlan& plan);

// Builds `plan` and writes it with writeRules to a temporary file, whose
// bytes it answers (empty when writing failed).
std::vector<unsigned char> writeGrammarImage(const GrammarPlan& plan);

// Records of an image by section, terminators left out.
struct RecordCounts {
  std::size_t symbols = 0;
  std::size_t elements = 0;
  std::size_t cells = 0;
  std::size_t total() const { return symbols + elements + cells; }
};
RecordCounts countRecords(const std::vector<unsigned char>& image);

// Deletes every symbol of a 2000-slot array and nulls its slots.
void deleteSymbols(Symbol** symbols);

}  // namespace bench

#endif
