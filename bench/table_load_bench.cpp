// The parser's load of the synthetic grammars (synthetic_grammar.h): the
// image checked and read, then every table read into the cells the parse
// engines look up. Counters: the cells loaded, and the bytes of the C++
// heap that the loaded grammar holds afterwards (from the allocator's own
// accounting), beside the time.
//
//   TableLoad/narrow  100,000 cells, about 62 a non-terminal
//   TableLoad/wide    500,000 cells, about 312 a non-terminal
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <memory>
#include <string>
#include <vector>

#include "loaded_grammar.h"
#include "synthetic_grammar.h"

namespace {

const std::vector<unsigned char>& imageOf(std::size_t cells) {
  static const std::vector<unsigned char> narrow =
      bench::writeGrammarImage(bench::makeGrammarPlan(20240531, 100000));
  static const std::vector<unsigned char> wide =
      bench::writeGrammarImage(bench::makeGrammarPlan(20240531, bench::kWideTableCells));
  return cells == bench::kWideTableCells ? wide : narrow;
}

std::size_t heapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

void BM_TableLoad(benchmark::State& state) {
  const std::vector<unsigned char>& image = imageOf(static_cast<std::size_t>(state.range(0)));
  if (image.empty()) {
    state.SkipWithError("the synthetic grammar could not be written");
    return;
  }
  std::size_t cells = 0;
  std::size_t held = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::size_t before = heapInUse();
    auto grammar = std::make_unique<synlib::LoadedGrammar>();
    state.ResumeTiming();
    std::string error;
    if (!grammar->loadImage(image.data(), image.size(), &error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    state.PauseTiming();
    held = heapInUse() - before;
    cells = 0;
    for (int n = synlib::kFirstNonTerminalNumber; n < synlib::kSlots; ++n)
      for (int t = 1; t < synlib::kFirstNonTerminalNumber; ++t)
        cells += grammar->getParseCell(n, t) != nullptr ? 1 : 0;
    grammar.reset();
    state.ResumeTiming();
  }
  state.counters["cells"] = static_cast<double>(cells);
  state.counters["heap_MB"] = static_cast<double>(held) / 1e6;
}
BENCHMARK(BM_TableLoad)
    ->Name("TableLoad/narrow")
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
BENCHMARK(BM_TableLoad)
    ->Name("TableLoad/wide")
    ->Arg(static_cast<int>(bench::kWideTableCells))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

}  // namespace
