// `synlib compile` (runCompile, in process) of a generated grammar of about
// 500,000 table cells: 1,263 non-terminals of two rules each, one of whose
// FIRST sets holds all 396 terminals of a shared non-terminal, chained one
// to the next. Text, analysis, table, builder calls, the compiled file and
// FILE.tokens with their digest, written to a temporary folder.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "commands.h"
#include "diagnostics.h"
#include "emit.h"
#include "grammar_reader.h"
#include "ratios.h"

namespace {

constexpr int kTerminals = 396;
constexpr int kChain = 1263;

std::string makeGrammarText() {
  std::string text = "S = N0 .\nT =";
  for (int t = 0; t < kTerminals; ++t) text += (t ? " | 't" : " 't") + std::to_string(t) + "'";
  text += " .\n";
  for (int n = 0; n < kChain; ++n) {
    std::string next = n + 1 < kChain ? "N" + std::to_string(n + 1) : "'fin'";
    text += "N" + std::to_string(n) + " = T " + next + " | 'fin' .\n";
  }
  return text;
}

// The table records of the compiled file at `path`.
std::size_t countCells(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto number = [&image](std::size_t at) {
    return at + 1 < image.size() ? static_cast<unsigned char>(image[at]) |
                                       static_cast<unsigned char>(image[at + 1]) << 8
                                 : 0;
  };
  std::size_t at = 0;
  while (number(at) != 0) at += 44;
  for (at += 44; number(at) != 0; at += 48) {
  }
  std::size_t cells = 0;
  for (at += 48; number(at) != 0; at += 6) ++cells;
  return cells;
}

void BM_CompileWideTables(benchmark::State& state) {
  char folder[] = "/tmp/synlib-bench-compile-XXXXXX";
  if (mkdtemp(folder) == nullptr) {
    state.SkipWithError("no temporary folder");
    return;
  }
  synlib::CompileOptions options;
  options.grammar = std::string(folder) + "/wide.grammar";
  options.output = std::string(folder) + "/wide.bin";
  std::ofstream(options.grammar) << makeGrammarText();
  for (auto _ : state) {
    std::ostringstream out, err;
    if (synlib::runCompile(options, out, err) != 0) {
      state.SkipWithError(("compile failed: " + err.str()).c_str());
      break;
    }
  }
  state.counters["cells"] = static_cast<double>(countCells(options.output));
  std::remove(options.grammar.c_str());
  std::remove(options.output.c_str());
  std::remove(synlib::tokensPath(options.output).c_str());
  rmdir(folder);
}
BENCHMARK(BM_CompileWideTables)->Unit(benchmark::kMillisecond);

// The reading of a grammar text written on one line (as a generator may
// write it) of state.range(0) keywords: its time grows with the text's
// length, not with its square.
void BM_ReadOneLineGrammar(benchmark::State& state) {
  std::string text = "S = ";
  for (std::int64_t k = 0; k < state.range(0); ++k) text += "'k' ";
  text += ".";
  for (auto _ : state) {
    synlib::Diagnostics diagnostics("one-line.grammar");
    synlib::GrammarText grammar = synlib::readGrammarText(text, diagnostics);
    if (diagnostics.hasErrors()) {
      state.SkipWithError("the text was refused");
      break;
    }
    benchmark::DoNotOptimize(grammar);
  }
  state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_ReadOneLineGrammar)->Arg(50000)->Arg(200000)->Unit(benchmark::kMillisecond);

const bool kOneLineRatio =
    bench::addRatio({"one-line grammar text: 4x the keywords / 1x", "BM_ReadOneLineGrammar/200000",
                     "BM_ReadOneLineGrammar/50000", 6, 0});

}  // namespace
