// The benchmark binary's main: runs the selected benchmarks as Google
// Benchmark does, then prints the registered ratios between them, each
// with its goal when it has one.
//
//   synlib_bench [--no-large-pages] [BENCHMARK_ARGS...]
//
// --no-large-pages forbids transparent large pages to the process
// (prctl PR_SET_THP_DISABLE) before anything is allocated for the runs, as
// on a system that never grants them.
#include <benchmark/benchmark.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "ratios.h"

namespace bench {

namespace {

std::string largePageState = "unknown";

// The kernel's setting for transparent large pages: the bracketed word of
// /sys/kernel/mm/transparent_hugepage/enabled.
std::string kernelLargePages() {
  std::ifstream in("/sys/kernel/mm/transparent_hugepage/enabled");
  std::string line;
  if (!std::getline(in, line)) return "not offered by the kernel";
  auto open = line.find('['), close = line.find(']');
  if (open == std::string::npos || close == std::string::npos) return line;
  std::string mode = line.substr(open + 1, close - open - 1);
  return mode == "never" ? "never granted (kernel setting never)"
                         : "available (kernel setting " + mode + ")";
}

std::vector<std::pair<Ratio, RatioNote>>& registry() {
  static std::vector<std::pair<Ratio, RatioNote>> list;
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
        for (const auto& [key, counter] : run.counters) {
          counters[run.benchmark_name() + " " + key].push_back(counter.value);
        }
      } else if (run.aggregate_name == "median") {
        medians[run.run_name.str()] = time;  // when only aggregates are reported
        for (const auto& [key, counter] : run.counters) {
          counterMedians[run.run_name.str() + " " + key] = counter.value;
        }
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

  // The median of counter `key` of `name` over its repetitions, or 0.
  double counterOf(const std::string& name, const std::string& key) const {
    auto found = counters.find(name + " " + key);
    if (found != counters.end()) {
      std::vector<double> values = found->second;
      std::sort(values.begin(), values.end());
      return values[values.size() / 2];
    }
    auto median = counterMedians.find(name + " " + key);
    return median == counterMedians.end() ? 0 : median->second;
  }

 private:
  std::map<std::string, std::vector<double>> times;
  std::map<std::string, double> medians;
  std::map<std::string, std::vector<double>> counters;
  std::map<std::string, double> counterMedians;
};

void printRatios(const RecordingReporter& reporter) {
  bool header = false;
  std::string lastNote;
  for (const auto& [ratio, makeNote] : ratios()) {
    double subject = 0;
    double reference = 1;
    if (ratio.counter.empty()) {
      subject = reporter.timeOf(ratio.subject);
      reference = reporter.timeOf(ratio.reference);
    } else {
      subject = reporter.counterOf(ratio.subject, ratio.counter);
    }
    if (subject <= 0 || reference <= 0) continue;
    if (!header) {
      std::printf(
          "\nRatios (least time per iteration of the first named over that of the "
          "second, across repetitions; a ratio that one benchmark measures itself is "
          "its own):\n");
      header = true;
    }
    std::string note = makeNote ? makeNote() : "";
    if (note != lastNote) {
      std::printf("  [%s]\n", note.c_str());
      lastNote = note;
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
    if (ratio.counter.empty()) {
      std::printf("  %-58s %8.3f  %-14s %s\n    (%s / %s)\n", ratio.label.c_str(), value, goal,
                  verdict, ratio.subject.c_str(), ratio.reference.c_str());
    } else {
      std::printf("  %-58s %8.3f  %-14s %s\n    (%s: %s, against %s)\n", ratio.label.c_str(), value,
                  goal, verdict, ratio.subject.c_str(), ratio.counter.c_str(),
                  ratio.reference.c_str());
    }
  }
  std::fflush(stdout);
}

}  // namespace

bool addRatio(const Ratio& ratio, RatioNote note) {
  registry().emplace_back(ratio, std::move(note));
  return true;
}

const std::vector<std::pair<Ratio, RatioNote>>& ratios() { return registry(); }

const char* largePages() { return largePageState.c_str(); }

}  // namespace bench

int main(int argc, char** argv) {
  bench::largePageState = bench::kernelLargePages();
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--no-large-pages") == 0) {
      if (prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0) != 0) {
        std::perror("synlib_bench: PR_SET_THP_DISABLE");
        return 1;
      }
      bench::largePageState = "disabled (PR_SET_THP_DISABLE)";
    } else {
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  bench::RecordingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  bench::printRatios(reporter);
  benchmark::Shutdown();
  return 0;
}
