// The parser library's public interface on the parse benchmark's JSON
// input (about 24 MiB), against the Bison parser with the hand-written
// scanner on the same input:
//
//   PublicParse/json/plain    Parser::parse, no tree, no events
//   PublicParse/json/events   the same with a ParseEvents consumer that
//                             counts what it gets
//   PublicParse/json/tree     the same building the SyntaxTree
//   PublicParse/json/bison    the Bison parser (parse_setup's peer)
#include <benchmark/benchmark.h>
#include <synlib/parser.h>

#include <memory>
#include <string>

#include "event_counter.h"
#include "parse_setup.h"
#include "public_json.h"

namespace {

constexpr std::size_t kInputBytes = 24u << 20;

struct Fixture {
  Fixture() : setup(bench::jsonLanguage(), kInputBytes) {
    if (setup.error.empty()) parser = bench::loadPublicJson(&setup.error);
  }
  bench::ParseSetup setup;
  std::shared_ptr<const synlib::Parser> parser;
};

const Fixture& fixture() {
  static Fixture* made = new Fixture;
  return *made;
}

void run(benchmark::State& state, int mode) {
  const Fixture& f = fixture();
  if (!f.setup.error.empty()) {
    state.SkipWithError(f.setup.error.c_str());
    return;
  }
  for (auto _ : state) {
    bool accepted = false;
    if (mode == 3) {
      accepted = f.setup.parseBisonHand();
    } else {
      EventCounter counter;
      synlib::ParseRequest request;
      request.tree = mode == 2;
      if (mode == 1) request.events = &counter;
      accepted = f.parser->parse(f.setup.input, request).accepted();
    }
    if (!accepted) state.SkipWithError("the input was rejected");
    benchmark::DoNotOptimize(accepted);
  }
  state.counters["MB/s"] = benchmark::Counter(static_cast<double>(f.setup.input.size()) / 1e6,
                                              benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK_CAPTURE(run, json_plain, 0)
    ->Name("PublicParse/json/plain")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(run, json_events, 1)
    ->Name("PublicParse/json/events")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(run, json_tree, 2)->Name("PublicParse/json/tree")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(run, json_bison, 3)
    ->Name("PublicParse/json/bison")
    ->Unit(benchmark::kMillisecond);

}  // namespace
