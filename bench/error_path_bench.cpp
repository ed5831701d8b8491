// The parse of an input with a syntax error against the parse of an input
// of the same size without one, through the parser library's public
// interface:
//
//   ErrorPath/json/unclosed        400,000 nested "[" and the end of the input
//   ErrorPath/json/closed          the same nesting, closed: 800,000 tokens
//   ErrorPath/json/late_error      a flat array of about 8 MiB whose last
//                                  element lacks its ","
//   ErrorPath/json/late_fine       the same array without the error
//   ErrorPath/dangling_else/surplus/N  N nested 'if' with N + 1 'else': the
//                                  surplus shows only at the end, after an
//                                  ambiguous cell at each 'else'
//   ErrorPath/dangling_else/fine/N the same with N 'else'
//
// Each run checks its answer: accepted, or rejected with a message.
#include <benchmark/benchmark.h>
#include <synlib/compiler.h>
#include <synlib/parser.h>

#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>

namespace {

constexpr int kNesting = 400000;
constexpr int kFlatElements = 1000000;

std::shared_ptr<const synlib::Parser> load(const std::string& name, std::string* why) {
  std::ifstream in(std::string(BENCH_EXAMPLES) + "/" + name + "/" + name + ".grammar",
                   std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto compiled = synlib::CompiledGrammar::compile(text);
  std::string image, tokens;
  if (compiled == nullptr || !compiled->getBytes(&image, &tokens, why)) {
    if (why->empty()) *why = name + " does not compile";
    return nullptr;
  }
  return synlib::Parser::loadBytes(image.data(), image.size(), tokens, why);
}

// The parser of example `name`, loaded on first use (null with `why`).
const synlib::Parser* parserOf(const std::string& name, std::string* why) {
  static std::map<std::string, std::shared_ptr<const synlib::Parser>> made;
  static std::map<std::string, std::string> failed;
  auto found = made.find(name);
  if (found == made.end()) found = made.emplace(name, load(name, &failed[name])).first;
  *why = failed[name];
  return found->second.get();
}

std::string repeated(const std::string& text, int count) {
  std::string out;
  out.reserve(text.size() * static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) out += text;
  return out;
}

std::string flatArray(bool withError) {
  std::string out = "[" + repeated("12345, ", kFlatElements);
  out += withError ? "6 7]" : "6]";
  return out;
}

void parse(benchmark::State& state, const char* grammar, const std::string& input, bool accepts) {
  std::string why;
  const synlib::Parser* parser = parserOf(grammar, &why);
  if (parser == nullptr) {
    state.SkipWithError(why.c_str());
    return;
  }
  for (auto _ : state) {
    const synlib::ParseResult result = parser->parse(input);
    if (result.accepted() != accepts || (!accepts && result.diagnostics.empty()))
      state.SkipWithError(accepts ? "the input was rejected" : "the error went unreported");
    benchmark::DoNotOptimize(result.diagnostics.data());
  }
  state.counters["MB/s"] = benchmark::Counter(static_cast<double>(input.size()) / 1e6,
                                              benchmark::Counter::kIsIterationInvariantRate);
}

void jsonUnclosed(benchmark::State& state) {
  static const std::string input = repeated("[", kNesting);
  parse(state, "json", input, false);
}
void jsonClosed(benchmark::State& state) {
  static const std::string input = repeated("[", kNesting) + repeated("]", kNesting);
  parse(state, "json", input, true);
}
void jsonLateError(benchmark::State& state) {
  static const std::string input = flatArray(true);
  parse(state, "json", input, false);
}
void jsonLateFine(benchmark::State& state) {
  static const std::string input = flatArray(false);
  parse(state, "json", input, true);
}

std::string ifs(int count, int elses) {
  return repeated("if a then ", count) + "x = y;" + repeated(" else x = z;", elses);
}
void surplusElses(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  parse(state, "dangling_else", ifs(n, n + 1), false);
}
void matchedElses(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  parse(state, "dangling_else", ifs(n, n), true);
}

BENCHMARK(jsonUnclosed)->Name("ErrorPath/json/unclosed")->Unit(benchmark::kMillisecond);
BENCHMARK(jsonClosed)->Name("ErrorPath/json/closed")->Unit(benchmark::kMillisecond);
BENCHMARK(jsonLateError)->Name("ErrorPath/json/late_error")->Unit(benchmark::kMillisecond);
BENCHMARK(jsonLateFine)->Name("ErrorPath/json/late_fine")->Unit(benchmark::kMillisecond);
BENCHMARK(surplusElses)
    ->Name("ErrorPath/dangling_else/surplus")
    ->Arg(200)
    ->Arg(400)
    ->Arg(2000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(matchedElses)
    ->Name("ErrorPath/dangling_else/fine")
    ->Arg(200)
    ->Arg(400)
    ->Arg(2000)
    ->Unit(benchmark::kMillisecond);

}  // namespace
