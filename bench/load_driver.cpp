// A small driver for instruction counts under callgrind and for profiles:
// writes the synthetic grammar, then loads it `rounds` times (default 2).
// Each grammar is deleted after its load, so the first load takes fresh
// heap memory and later ones reuse what the previous grammar gave back;
// with "keep" every grammar stays, and every load takes fresh memory.
// "checked" uses the length-checked readGrammar; "wide" loads the grammar of
// wide tables (500,000 cells, about 312 a non-terminal) instead.
// scripts/callgrind runs it with collection switched on inside readGrammar
// only.
//
//   synlib_load_driver [rounds] [checked] [keep] [wide]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "synlib.h"
#include "synthetic_grammar.h"

int main(int argc, char** argv) {
  int rounds = argc > 1 ? std::atoi(argv[1]) : 2;
  bool checked = false;
  bool keep = false;
  bool wide = false;
  for (int i = 2; i < argc; ++i) {
    checked = checked || std::strcmp(argv[i], "checked") == 0;
    keep = keep || std::strcmp(argv[i], "keep") == 0;
    wide = wide || std::strcmp(argv[i], "wide") == 0;
  }
  std::vector<unsigned char> image = bench::writeGrammarImage(
      wide ? bench::makeGrammarPlan(20240531, bench::kWideTableCells) : bench::makeGrammarPlan());
  if (image.empty()) {
    std::fprintf(stderr, "synlib_load_driver: could not write the synthetic grammar\n");
    return 1;
  }
  bench::RecordCounts counts = bench::countRecords(image);
  std::vector<Symbol*> symbols(kSymbolSlots, nullptr);
  for (int round = 0; round < rounds; ++round) {
    KeywordTable* keywords = newKeywords();
    int status = checked ? readGrammar(image.data(), image.size(), symbols.data(), keywords)
                         : readGrammar(image.data(), symbols.data(), keywords);
    if (status != 0) {
      std::fprintf(stderr, "synlib_load_driver: readGrammar answered %d\n", status);
      return 1;
    }
    if (keep) {
      symbols.assign(kSymbolSlots, nullptr);  // the loaded grammar stays on the heap
      continue;
    }
    bench::deleteSymbols(symbols.data());
    deleteKeywords(keywords);
  }
  std::printf("%d load(s) of %zu bytes, %zu records (%zu symbols, %zu elements, %zu cells)\n",
              rounds, image.size(), counts.total(), counts.symbols, counts.elements, counts.cells);
  return 0;
}
