// A small driver for instruction counts under callgrind: sets up the parse
// benchmark's fixture of one language with an input of `megabytes`
// (default 2), then runs one parser on it:
//
//   synlib       ParseDriver::parse (scan included)
//   scan         the tool's scanner alone
//   bison_hand   the Bison parser calling the hand-written scanner
//   bison_flex   the Bison parser calling the flex scanner
//   bison_synlib the Bison parser calling synlib's scanner
//   dense_hand   the dense LL(1) loop calling the hand-written scanner
//   scan_hand    the hand-written scanner alone
//   scan_lexer   synlib's scanner alone, as the Bison parser calls it
//
// scripts/callgrind runs it with collection switched on inside
// measuredRun alone (the fixture's own scan, which counts the tokens, stays
// outside), and reads the sizes from its output.
//
//   synlib_parse_driver LANGUAGE [megabytes] [parser]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "parse_setup.h"

// One run of `parser` on the fixture's input; -1 for an unknown parser.
__attribute__((noinline)) int measuredRun(const bench::ParseSetup& setup,
                                          const std::string& parser) {
  if (parser == "synlib") return setup.parseSynlib();
  if (parser == "scan") return setup.scan().size() == setup.tokenCount;
  if (parser == "bison_hand") return setup.parseBisonHand();
  if (parser == "bison_flex") return setup.parseBisonFlex();
  if (parser == "bison_synlib") return setup.parseBisonSynlib();
  if (parser == "dense_hand") return setup.parseDenseHand();
  if (parser == "scan_hand") return setup.scanHand() == setup.tokenCount;
  if (parser == "scan_lexer") return setup.scanSynlibLexer() == setup.tokenCount;
  return -1;
}

int main(int argc, char** argv) {
  const bench::ParseLanguage* language = bench::findLanguage(argc > 1 ? argv[1] : "json");
  double megabytes = argc > 2 ? std::atof(argv[2]) : 2;
  std::string parser = argc > 3 ? argv[3] : "synlib";
  if (language == nullptr) {
    std::fprintf(stderr, "synlib_parse_driver: the languages are json and pascal\n");
    return 2;
  }
  bench::ParseSetup setup(*language, static_cast<std::size_t>(megabytes * (1 << 20)));
  if (!setup.error.empty()) {
    std::fprintf(stderr, "synlib_parse_driver: %s\n", setup.error.c_str());
    return 1;
  }
  const int accepted = measuredRun(setup, parser);
  if (accepted < 0) {
    std::fprintf(stderr, "synlib_parse_driver: unknown parser %s\n", parser.c_str());
    return 2;
  }
  std::printf("%zu bytes, %zu tokens: %s %s\n", setup.input.size(), setup.tokenCount,
              parser.c_str(), accepted == 1 ? "accepted" : "REJECTED");
  return accepted == 1 ? 0 : 1;
}
