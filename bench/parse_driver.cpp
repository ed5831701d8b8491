// A small driver for instruction counts under callgrind: sets up the JSON
// parse benchmark's fixture with an input of `megabytes` (default 2) and
// parses it once with the tool's parse driver and once with the Bison
// parser on the same scanner's tokens. scripts/callgrind runs it with
// collection switched on inside each parse in turn.
//
//   synlib_parse_driver [megabytes]
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "json_setup.h"

int main(int argc, char** argv) {
  double megabytes = argc > 1 ? std::atof(argv[1]) : 2;
  bench::JsonSetup setup(static_cast<std::size_t>(megabytes * (1 << 20)));
  if (!setup.error.empty()) {
    std::fprintf(stderr, "synlib_parse_driver: %s\n", setup.error.c_str());
    return 1;
  }
  bool synlib = setup.parseSynlib();
  std::vector<synlibtool::Token> tokens = setup.scan();
  bool bison = setup.parseBison(tokens);
  std::printf("%zu bytes, %zu tokens: parse driver %s, Bison %s\n", setup.input.size(),
              setup.tokenCount, synlib ? "accepted" : "REJECTED", bison ? "accepted" : "REJECTED");
  return synlib && bison ? 0 : 1;
}
