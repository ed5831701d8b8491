// Parsing a large generated input, in one run and on one input per
// language, with synlib's parse driver and with what a user would pick
// instead, each built by the benchmark from the sources beside it:
//
//   Parse/LANG/synlib       ParseDriver::parse: the tool's scan and the parse
//   Parse/LANG/bison_hand   a Bison LALR(1) parser calling a hand-written
//                           scanner for each token
//   Parse/LANG/bison_flex   the same parser calling a flex scanner
//   Parse/LANG/bison_synlib the same parser calling synlib's own scanner
//                           for each token (through the driver's window)
//   Parse/LANG/dense_hand   a dense-table LL(1) loop (the grammar's own
//                           table) calling the hand-written scanner
//   Scan/LANG/...           each scanner alone (synlib's twice: keeping
//                           every token, and as the Bison parser calls it)
//
// for LANG json (examples/json/json.grammar, about 24 MiB of records) and
// pascal (examples/pascal/pascal.grammar, a program of about 24 MiB, mostly
// keywords and short names). Nobody builds anything: no tree, no expansion
// functions, no semantic values. Before the runs, every parser must accept
// the input and every scanner deliver the tool's number of tokens.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

#include "parse_setup.h"
#include "ratios.h"

namespace {

constexpr std::size_t kInputBytes = 24u << 20;

// The fixture of `language`, made on first use and checked: every parser
// accepts the input, every scanner finds the tool's tokens.
const bench::ParseSetup& setup(const bench::ParseLanguage& language) {
  static std::map<std::string, bench::ParseSetup*> made;
  bench::ParseSetup*& fixture = made[language.name];
  if (fixture == nullptr) {
    fixture = new bench::ParseSetup(language, kInputBytes);
    bench::ParseSetup& s = *fixture;
    auto check = [&s](bool ok, const char* what) {
      if (s.error.empty() && !ok) s.error = what;
    };
    if (s.error.empty()) {
      check(s.parseSynlib(), "the parse driver rejects the input");
      check(s.parseBisonHand(), "Bison with the hand-written scanner rejects the input");
      check(s.parseBisonFlex(), "Bison with the flex scanner rejects the input");
      std::size_t synlibTokens = 0;
      check(s.parseBisonSynlib(&synlibTokens), "Bison with synlib's scanner rejects the input");
      check(synlibTokens == s.tokenCount, "Bison with synlib's scanner was given other tokens");
      check(s.parseDenseHand(), "the dense LL(1) loop rejects the input");
      check(s.scanHand() == s.tokenCount, "the hand-written scanner finds other tokens");
      check(s.scanFlex() == s.tokenCount, "the flex scanner finds other tokens");
      check(s.scanSynlibLexer() == s.tokenCount,
            "synlib's scanner, token by token, finds other tokens");
    }
  }
  return *fixture;
}

void setRates(benchmark::State& state, const bench::ParseSetup& s) {
  state.counters["MB/s"] = benchmark::Counter(static_cast<double>(s.input.size()) / 1e6,
                                              benchmark::Counter::kIsIterationInvariantRate);
  state.counters["Mtokens/s"] = benchmark::Counter(static_cast<double>(s.tokenCount) / 1e6,
                                                   benchmark::Counter::kIsIterationInvariantRate);
}

enum class Run {
  kSynlib,
  kBisonHand,
  kBisonFlex,
  kBisonSynlib,
  kDenseHand,
  kScanSynlib,
  kScanSynlibLexer,
  kScanHand,
  kScanFlex
};

void measure(benchmark::State& state, const bench::ParseLanguage* language, Run run) {
  const bench::ParseSetup& s = setup(*language);
  if (!s.error.empty()) {
    state.SkipWithError(s.error.c_str());
    return;
  }
  for (auto _ : state) {
    bool ok = true;
    switch (run) {
      case Run::kSynlib:
        ok = s.parseSynlib();
        break;
      case Run::kBisonHand:
        ok = s.parseBisonHand();
        break;
      case Run::kBisonFlex:
        ok = s.parseBisonFlex();
        break;
      case Run::kBisonSynlib:
        ok = s.parseBisonSynlib();
        break;
      case Run::kDenseHand:
        ok = s.parseDenseHand();
        break;
      case Run::kScanSynlib: {
        std::vector<synlib::Token> tokens = s.scan();
        benchmark::DoNotOptimize(tokens.data());
        break;
      }
      case Run::kScanSynlibLexer:
        benchmark::DoNotOptimize(s.scanSynlibLexer());
        break;
      case Run::kScanHand:
        benchmark::DoNotOptimize(s.scanHand());
        break;
      case Run::kScanFlex:
        benchmark::DoNotOptimize(s.scanFlex());
        break;
    }
    if (!ok) {
      state.SkipWithError("the input was rejected");
      break;
    }
  }
  setRates(state, s);
}

// The input of `language` as the ratios name it, with the state of large
// pages in this process.
std::string describe(const bench::ParseLanguage& language) {
  const bench::ParseSetup& s = setup(language);
  char text[200];
  std::snprintf(text, sizeof text, "%s: %zu bytes, %zu tokens; large pages %s", language.name,
                s.input.size(), s.tokenCount, bench::largePages());
  return text;
}

bool registerLanguage(const bench::ParseLanguage& language) {
  struct Named {
    const char* name;
    Run run;
  };
  static const Named kRuns[] = {{"Parse/%s/synlib", Run::kSynlib},
                                {"Parse/%s/bison_hand", Run::kBisonHand},
                                {"Parse/%s/bison_flex", Run::kBisonFlex},
                                {"Parse/%s/bison_synlib", Run::kBisonSynlib},
                                {"Parse/%s/dense_hand", Run::kDenseHand},
                                {"Scan/%s/synlib", Run::kScanSynlib},
                                {"Scan/%s/synlib_lexer", Run::kScanSynlibLexer},
                                {"Scan/%s/hand", Run::kScanHand},
                                {"Scan/%s/flex", Run::kScanFlex}};
  auto nameOf = [&language](const char* format) {
    char name[64];
    std::snprintf(name, sizeof name, format, language.name);
    return std::string(name);
  };
  for (const Named& named : kRuns)
    benchmark::RegisterBenchmark(nameOf(named.name).c_str(), measure, &language, named.run)
        ->Unit(benchmark::kMillisecond);
  auto note = [&language] { return describe(language); };
  const std::string synlib = nameOf("Parse/%s/synlib");
  bench::addRatio({nameOf("%s: Bison + hand scanner / synlib parse"), nameOf("Parse/%s/bison_hand"),
                   synlib, 0, 1.2},
                  note);
  bench::addRatio({nameOf("%s: Bison + flex scanner / synlib parse"), nameOf("Parse/%s/bison_flex"),
                   synlib, 0, 1.2},
                  note);
  bench::addRatio({nameOf("%s: Bison + synlib scanner / synlib parse"),
                   nameOf("Parse/%s/bison_synlib"), synlib, 0, 1.2},
                  note);
  bench::addRatio({nameOf("%s: synlib parse / dense LL(1) + hand scanner"), synlib,
                   nameOf("Parse/%s/dense_hand"), 1.1, 0},
                  note);
  bench::addRatio(
      {nameOf("%s: synlib parse / synlib scan alone"), synlib, nameOf("Scan/%s/synlib"), 0, 0},
      note);
  bench::addRatio({nameOf("%s: synlib scan / hand scan"), nameOf("Scan/%s/synlib"),
                   nameOf("Scan/%s/hand"), 0, 0},
                  note);
  return true;
}

const bool registered =
    registerLanguage(bench::jsonLanguage()) && registerLanguage(bench::pascalLanguage());

}  // namespace
