// A small driver for instruction counts under callgrind: sets up the parse
// benchmark's fixture of one language with an input of `megabytes`
// (default 2), then runs one parser on it:
//
//   synlib       ParseDriver::parse (scan included)
//   scan         the tool's scanner alone
//   bison_hand   the Bison parser calling the hand-written scanner
//   bison_flex   the Bison parser calling the flex scanner
//   dense_hand   the dense LL(1) loop calling the hand-written scanner
//
// scripts/callgrind runs it with collection switched on inside the
// function that the parser's run is, and reads the sizes from its output.
//
//   synlib_parse_driver LANGUAGE [megabytes] [parser]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "parse_setup.h"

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
  bool accepted = false;
  if (parser == "synlib") {
    accepted = setup.parseSynlib();
  } else if (parser == "scan") {
    accepted = setup.scan().size() == setup.tokenCount;
  } else if (parser == "bison_hand") {
    accepted = setup.parseBisonHand();
  } else if (parser == "bison_flex") {
    accepted = setup.parseBisonFlex();
  } else if (parser == "dense_hand") {
    accepted = setup.parseDenseHand();
  } else {
    std::fprintf(stderr, "synlib_parse_driver: unknown parser %s\n", parser.c_str());
    return 2;
  }
  std::printf("%zu bytes, %zu tokens: %s %s\n", setup.input.size(), setup.tokenCount,
              parser.c_str(), accepted ? "accepted" : "REJECTED");
  return accepted ? 0 : 1;
}
