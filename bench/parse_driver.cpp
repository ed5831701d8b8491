// A small driver for instruction counts under callgrind: sets up the JSON
// parse benchmark's fixture with an input of `megabytes` (default 2), then
// parses it with the tool's parse driver ("synlib"), or scans it and parses
// the tokens with the Bison parser ("bison"), or both ("all", the default).
// scripts/callgrind runs it with collection switched on inside one function
// at a time: ParseDriver::parse, Scanner::scan or bench::parseJsonTokens.
//
//   synlib_parse_driver [megabytes] [synlib|bison|all]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "json_setup.h"

int main(int argc, char** argv) {
  double megabytes = argc > 1 ? std::atof(argv[1]) : 2;
  const char* mode = argc > 2 ? argv[2] : "all";
  bool runSynlib = std::strcmp(mode, "bison") != 0;
  bool runBison = std::strcmp(mode, "synlib") != 0;
  bench::JsonSetup setup(static_cast<std::size_t>(megabytes * (1 << 20)));
  if (!setup.error.empty()) {
    std::fprintf(stderr, "synlib_parse_driver: %s\n", setup.error.c_str());
    return 1;
  }
  bool accepted = true;
  std::printf("%zu bytes:", setup.input.size());
  if (runSynlib) {
    bool synlib = setup.parseSynlib();
    std::printf(" parse driver %s", synlib ? "accepted" : "REJECTED");
    accepted = accepted && synlib;
  }
  if (runBison) {
    std::vector<synlib::Token> tokens = setup.scan();
    bool bison = setup.parseBison(tokens);
    std::printf(" %zu tokens, Bison %s", tokens.size(), bison ? "accepted" : "REJECTED");
    accepted = accepted && bison;
  }
  std::printf("\n");
  return accepted ? 0 : 1;
}
