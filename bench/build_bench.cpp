// Building the synthetic grammar through the builder functions, and
// writing it with writeRules.
//
// initTables never releases the grammar it replaces, so every build
// iteration leaves one grammar (some 9 MB) on the private heap until the
// process ends; the iteration counts are fixed and small for that reason.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "ratios.h"
#include "synlib.h"
#include "synthetic_grammar.h"

namespace {

using Clock = std::chrono::steady_clock;

const bench::GrammarPlan& plan() {
  static const bench::GrammarPlan grammar = bench::makeGrammarPlan();
  return grammar;
}

std::size_t callCount() {
  return 1 + plan().symbols.size() + plan().elements.size() + plan().cells.size();
}

void BM_BuildGrammar(benchmark::State& state) {
  double timed = 0;
  for (auto _ : state) {
    Clock::time_point start = Clock::now();
    int refused = bench::buildGrammar(plan());
    timed += std::chrono::duration<double>(Clock::now() - start).count();
    if (refused != 0) {
      state.SkipWithError("a builder call was refused");
      break;
    }
  }
  double calls = static_cast<double>(callCount());
  if (state.iterations() > 0) {
    state.counters["ns/call"] = timed * 1e9 / (static_cast<double>(state.iterations()) * calls);
  }
  state.counters["calls"] = calls;
}
BENCHMARK(BM_BuildGrammar)->Unit(benchmark::kMillisecond)->Iterations(10);

// The three sections' records of the grammar built last, written to a file
// in the temporary folder (through a temporary file and a rename).
void BM_WriteRules(benchmark::State& state) {
  if (bench::buildGrammar(plan()) != 0) {
    state.SkipWithError("a builder call was refused");
    return;
  }
  char folder[] = "/tmp/synlib-bench-write-XXXXXX";
  if (mkdtemp(folder) == nullptr) {
    state.SkipWithError("no temporary folder");
    return;
  }
  std::string path = std::string(folder) + "/grammar.bin";
  for (auto _ : state) {
    if (writeRules(path.c_str()) != 0) {
      state.SkipWithError("writeRules failed");
      break;
    }
  }
  std::FILE* file = std::fopen(path.c_str(), "rb");
  long size = 0;
  if (file != nullptr) {
    std::fseek(file, 0, SEEK_END);
    size = std::ftell(file);
    std::fclose(file);
  }
  std::remove(path.c_str());
  rmdir(folder);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * size);
}
BENCHMARK(BM_WriteRules)->Unit(benchmark::kMillisecond);

}  // namespace
