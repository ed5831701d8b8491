// Ratios between benchmarks of one run, printed after the runs: each file
// registers the comparisons it makes, and the benchmark main reports them
// with their goals.
#ifndef SYNLIB_BENCH_RATIOS_H
#define SYNLIB_BENCH_RATIOS_H

#include <string>
#include <vector>

namespace bench {

// `subject`'s time per iteration divided by `reference`'s. A goal of
// `atMost` > 0 is met when the ratio is at most that; `atLeast` > 0 when it
// is at least that; with neither the ratio is only informative.
struct Ratio {
  std::string label;
  std::string subject;
  std::string reference;
  double atMost = 0;
  double atLeast = 0;
};

// Registers a ratio; answers true so that it can initialise a static.
bool addRatio(const Ratio& ratio);
const std::vector<Ratio>& ratios();

}  // namespace bench

#endif
