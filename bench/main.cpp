// The benchmark binary's main: runs the selected benchmarks as Google
// Benchmark does, then prints the registered ratios between them, each
// with its goal when it has one.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "ratios.h"

namespace bench {

namespace {

std::vector<Ratio>& registry() {
  static std::vector<Ratio> list;
  return list;
}

// The console output as usual, and each run's time per iteration kept by
// benchmark name (repetitions give several).
class RecordingReporter : public benchmark::ConsoleReporter {
 public:
  // Colours only on a terminal; counters in columns.
  RecordingReporter() : ConsoleReporter(isatty(1) ? OO_ColorTabular : OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& report) override {
    ConsoleReporter::ReportRuns(report);
    for (const Run& run : report) {
      if (run.error_occurred || run.iterations == 0) continue;
      double time = run.real_accumulated_time / static_cast<double>(run.iterations);
      if (run.run_type == Run::RT_Iteration) {
        times[run.benchmark_name()].push_back(time);
      } else if (run.aggregate_name == "median") {
        medians[run.run_name.str()] = time;  // when only aggregates are reported
      }
    }
  }

  // The least time per iteration of `name` over its repetitions (on a busy
  // machine the steadiest figure), or 0 when it did not run.
  // Without the single runs, the median of the repetitions stands in.
  double timeOf(const std::string& name) const {
    auto found = times.find(name);
    if (found != times.end()) return *std::min_element(found->second.begin(), found->second.end());
    auto median = medians.find(name);
    return median == medians.end() ? 0 : median->second;
  }

 private:
  std::map<std::string, std::vector<double>> times;
  std::map<std::string, double> medians;
};

void printRatios(const RecordingReporter& reporter) {
  bool header = false;
  for (const Ratio& ratio : ratios()) {
    double subject = reporter.timeOf(ratio.subject);
    double reference = reporter.timeOf(ratio.reference);
    if (subject <= 0 || reference <= 0) continue;
    if (!header) {
      std::printf(
          "\nRatios (least time per iteration of the first named over that of the "
          "second, across repetitions):\n");
      header = true;
    }
    double value = subject / reference;
    char goal[64] = "";
    const char* verdict = "";
    if (ratio.atMost > 0) {
      std::snprintf(goal, sizeof goal, "goal <= %.2f", ratio.atMost);
      verdict = value <= ratio.atMost ? "met" : "MISSED";
    } else if (ratio.atLeast > 0) {
      std::snprintf(goal, sizeof goal, "goal >= %.2f", ratio.atLeast);
      verdict = value >= ratio.atLeast ? "met" : "MISSED";
    }
    std::printf("  %-58s %8.3f  %-14s %s\n    (%s / %s)\n", ratio.label.c_str(), value, goal,
                verdict, ratio.subject.c_str(), ratio.reference.c_str());
  }
  std::fflush(stdout);
}

}  // namespace

bool addRatio(const Ratio& ratio) {
  registry().push_back(ratio);
  return true;
}

const std::vector<Ratio>& ratios() { return registry(); }

}  // namespace bench

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  bench::RecordingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  bench::printRatios(reporter);
  benchmark::Shutdown();
  return 0;
}
