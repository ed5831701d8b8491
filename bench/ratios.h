// Ratios between benchmarks of one run, printed after the runs: each file
// registers the comparisons it makes, and the benchmark main reports them
// with their goals.
#ifndef SYNLIB_BENCH_RATIOS_H
#define SYNLIB_BENCH_RATIOS_H

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace bench {

// `subject`'s time per iteration divided by `reference`'s. A goal of
// `atMost` > 0 is met when the ratio is at most that; `atLeast` > 0 when it
// is at least that; with neither the ratio is only informative. With a
// `counter`, the ratio is that counter of `subject`, a benchmark that
// measures both sides itself in the same iterations (the median over the
// repetitions); `reference` then names what it is against, for the
// printout only.
struct Ratio {
  std::string label;
  std::string subject;
  std::string reference;
  double atMost = 0;
  double atLeast = 0;
  std::string counter = "";
};

// What the two of a ratio ran on (an input's size, the machine's state),
// printed above the ratio when it differs from the previous ratio's.
using RatioNote = std::function<std::string()>;

// Registers a ratio; answers true so that it can initialise a static.
bool addRatio(const Ratio& ratio, RatioNote note = {});
const std::vector<std::pair<Ratio, RatioNote>>& ratios();

// "available (madvise)" or the like: whether the kernel may back this
// process's memory with large pages, as the benchmark main found or set it
// (--no-large-pages turns them off with PR_SET_THP_DISABLE).
const char* largePages();

}  // namespace bench

#endif
