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
#include <synlib/compiler.h>
#include <synlib/parser.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "parse_setup.h"

namespace {

constexpr std::size_t kInputBytes = 24u << 20;

struct Fixture {
  Fixture() : setup(bench::jsonLanguage(), kInputBytes) {
    if (!setup.error.empty()) return;
    // The same grammar text, compiled and loaded through the public
    // interfaces.
    std::ifstream in(setup.language.grammar, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto compiled = synlib::CompiledGrammar::compile(text);
    std::string image, tokens, why;
    if (compiled == nullptr || !compiled->getBytes(&image, &tokens, &why)) {
      setup.error = "the grammar does not compile: " + why;
      return;
    }
    parser = synlib::Parser::loadBytes(image.data(), image.size(), tokens, &why);
    if (parser == nullptr) setup.error = why;
  }
  bench::ParseSetup setup;
  std::shared_ptr<const synlib::Parser> parser;
};

const Fixture& fixture() {
  static Fixture* made = new Fixture;
  return *made;
}

struct Counter : synlib::ParseEvents {
  bool enter(int, const synlib::Span&) override {
    ++events;
    return true;
  }
  bool token(int, const synlib::Span&) override {
    ++events;
    return true;
  }
  bool leave(int, const synlib::Span&) override {
    ++events;
    return true;
  }
  std::size_t events = 0;
};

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
      Counter counter;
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
