// The parser's questions: lookupMTab on parse tables of 4, 62 (the
// synthetic grammar's mean) and 399 (every terminal) entries, and
// getExpandFunction once its address is cached, beside the uncached lookup
// that asks the platform library.
#include <benchmark/benchmark.h>

#include <vector>

#include "ratios.h"
#include "synlib.h"

#ifndef BENCH_ACTIONS_LIBRARY
#error "BENCH_ACTIONS_LIBRARY names the library of the expansion function"
#endif

namespace {

// A non-terminal with one rule and a table of `size` entries, lookaheads
// 1 to `size`, as loadMtab fills it.
NonTerminalSymbol* makeTable(int size) {
  auto* owner = new NonTerminalSymbol(400, "Table");
  owner->addPrule(nullptr, 1, "");
  for (int terminal = 1; terminal <= size; ++terminal) {
    owner->loadMtab(static_cast<unsigned short>(terminal), 1);
  }
  return owner;
}

// Every lookahead of the table in turn: the mean cost of a hit, which
// scans half the table.
void BM_LookupMTabHit(benchmark::State& state) {
  int size = static_cast<int>(state.range(0));
  NonTerminalSymbol* owner = makeTable(size);
  int terminal = 0;
  for (auto _ : state) {
    terminal = terminal == size ? 1 : terminal + 1;
    benchmark::DoNotOptimize(owner->lookupMTab(static_cast<unsigned short>(terminal)));
  }
  if (owner->lookupMTab(static_cast<unsigned short>(size)) == nullptr) {
    state.SkipWithError("the table lost an entry");
  }
  state.SetItemsProcessed(state.iterations());
  delete owner;
}
BENCHMARK(BM_LookupMTabHit)->Arg(4)->Arg(62)->Arg(399);

// A lookahead the table lacks: the whole table is scanned.
void BM_LookupMTabMiss(benchmark::State& state) {
  int size = static_cast<int>(state.range(0));
  NonTerminalSymbol* owner = makeTable(size);
  for (auto _ : state) {
    benchmark::DoNotOptimize(owner->lookupMTab(1999));
  }
  state.SetItemsProcessed(state.iterations());
  delete owner;
}
BENCHMARK(BM_LookupMTabMiss)->Arg(4)->Arg(62)->Arg(399);

void BM_GetExpandFunctionCached(benchmark::State& state) {
  DllDesc library(BENCH_ACTIONS_LIBRARY, false);
  PruleRHSymbol element(nullptr, "onBenchExpand");
  void* address = nullptr;
  if (element.getExpandFunction(&library, address) != 0 || address == nullptr) {
    state.SkipWithError("the actions library lacks onBenchExpand");
    return;
  }
  for (auto _ : state) {
    element.getExpandFunction(&library, address);
    benchmark::DoNotOptimize(address);
  }
  // Once cached, the address comes without the library: a null one serves.
  void* cached = nullptr;
  if (element.getExpandFunction(nullptr, cached) != 0 || cached != address) {
    state.SkipWithError("the address was not cached");
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GetExpandFunctionCached);

// The first request of an element: the name is looked up in the library.
void BM_GetExpandFunctionUncached(benchmark::State& state) {
  DllDesc library(BENCH_ACTIONS_LIBRARY, false);
  PruleRHSymbol element(nullptr, "onBenchExpand");
  void* address = nullptr;
  for (auto _ : state) {
    element.clearFunctionPointer();
    element.getExpandFunction(&library, address);
    benchmark::DoNotOptimize(address);
  }
  if (address == nullptr) state.SkipWithError("the actions library lacks onBenchExpand");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GetExpandFunctionUncached);

const bool registered =
    bench::addRatio({"lookupMTab hit, 399 entries / 4 entries", "BM_LookupMTabHit/399",
                     "BM_LookupMTabHit/4", 0, 0}) &&
    bench::addRatio({"getExpandFunction uncached / cached", "BM_GetExpandFunctionUncached",
                     "BM_GetExpandFunctionCached", 0, 0});

}  // namespace
