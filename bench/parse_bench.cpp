// Parsing a large generated JSON text (about 24 MB) with the tool's parse
// driver on examples/json/json.grammar, compiled by the tool and loaded
// through readGrammar, against a Bison-generated LALR(1) parser of the same
// grammar (bench/json/json.y) that reads the tokens of the same scanner.
// Neither side builds anything: no tree, no expansion functions.
//
//   BM_JsonScan          the tool's scanner alone (both parsers need it)
//   BM_JsonParseSynlib   ParseDriver::parse: scan and predictive parse
//   BM_JsonParseBison    the same scan, then the Bison parser
//   BM_JsonBisonOnly     the Bison parser on tokens scanned beforehand
#include <benchmark/benchmark.h>

#include <vector>

#include "json_setup.h"
#include "ratios.h"

namespace {

using synlib::Token;

const bench::JsonSetup& setup() {
  static const bench::JsonSetup* made = [] {
    auto* fixture = new bench::JsonSetup(24u << 20);
    if (fixture->error.empty()) fixture->tokenCount = fixture->scan().size();
    return fixture;
  }();
  return *made;
}
// False, with the benchmark skipped, when the setup failed.
bool ready(benchmark::State& state) {
  if (!setup().error.empty()) {
    state.SkipWithError(setup().error.c_str());
    return false;
  }
  return true;
}

void setRates(benchmark::State& state) {
  state.counters["MB/s"] = benchmark::Counter(static_cast<double>(setup().input.size()) / 1e6,
                                              benchmark::Counter::kIsIterationInvariantRate);
  state.counters["Mtokens/s"] = benchmark::Counter(static_cast<double>(setup().tokenCount) / 1e6,
                                                   benchmark::Counter::kIsIterationInvariantRate);
}

void BM_JsonScan(benchmark::State& state) {
  if (!ready(state)) return;
  for (auto _ : state) {
    std::vector<Token> tokens = setup().scan();
    benchmark::DoNotOptimize(tokens.data());
  }
  setRates(state);
  state.counters["tokens"] = static_cast<double>(setup().tokenCount);
  state.counters["MB"] = static_cast<double>(setup().input.size()) / 1e6;
}
BENCHMARK(BM_JsonScan)->Unit(benchmark::kMillisecond);

// Runs `parse` once per iteration; the first rejection skips the benchmark
// with `rejected` as its error.
template <class Parse>
void measureParse(benchmark::State& state, Parse parse, const char* rejected) {
  for (auto _ : state) {
    if (!parse()) {
      state.SkipWithError(rejected);
      break;
    }
  }
  setRates(state);
}

void BM_JsonParseSynlib(benchmark::State& state) {
  if (!ready(state)) return;
  measureParse(
      state, [] { return setup().parseSynlib(); }, "the parse driver rejected the input");
}
BENCHMARK(BM_JsonParseSynlib)->Unit(benchmark::kMillisecond);

void BM_JsonParseBison(benchmark::State& state) {
  if (!ready(state)) return;
  measureParse(
      state, [] { return setup().parseBison(setup().scan()); },
      "the Bison parser rejected the input");
}
BENCHMARK(BM_JsonParseBison)->Unit(benchmark::kMillisecond);

void BM_JsonBisonOnly(benchmark::State& state) {
  if (!ready(state)) return;
  const std::vector<Token> tokens = setup().scan();
  measureParse(
      state, [&tokens] { return setup().parseBison(tokens); },
      "the Bison parser rejected the input");
}
BENCHMARK(BM_JsonBisonOnly)->Unit(benchmark::kMillisecond);

const bool registered = bench::addRatio({"parse driver throughput / Bison's (same scanner)",
                                         "BM_JsonParseBison", "BM_JsonParseSynlib", 0, 1.2}) &&
                        bench::addRatio({"synlib parse driver / scan alone", "BM_JsonParseSynlib",
                                         "BM_JsonScan", 0, 0});

}  // namespace
