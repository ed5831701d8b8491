// Peak memory and time of the parser library's public interface on
// generated JSON inputs: for each size the process's peak resident set
// (getrusage) before and after one parse, in a fresh child process per
// measurement that holds only the grammar and (for a buffer) the input read
// from a file, so that no earlier peak hides the parse's; and the CPU time
// (user and system) of that parse. Modes:
//   buffer, no tree     Parser::parse on the input in memory (not counted)
//   buffer, tree        the same with the SyntaxTree (up to 100 MiB)
//   read, events        the file read whole with one sized read, then
//                       parsed with a counting ParseEvents: how parseFile
//                       worked before it mapped the file
//   file, events        Parser::parseFile with the counting ParseEvents
//   read, no events     the file read whole, then parsed alone
//   file, no events     Parser::parseFile alone
// The time of each parse of a file is the median of the runs asked for,
// each in a child of its own. The input is written beside this program (in
// the build tree) and removed at the end.
//
//   synlib_public_memory [--runs N] [MiB...]      (default: 1 run; 10 100 1024)
#include <synlib/parser.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "event_counter.h"
#include "parse_setup.h"
#include "public_json.h"

namespace {

constexpr std::size_t kLargestTree = 100;  // MiB

enum Mode { kBuffer, kBufferTree, kReadEvents, kFileEvents, kRead, kFile, kModes };
const char* const kModeNames[kModes] = {"buffer, no tree", "buffer, tree",    "read, events",
                                        "file, events",    "read, no events", "file, no events"};

long peakKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

double cpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

std::string readFile(const std::string& path, std::size_t bytes) {
  std::string input(bytes, '\0');
  std::ifstream in(path, std::ios::binary);
  in.read(&input[0], static_cast<std::streamsize>(bytes));
  return input;
}

// One measurement in this (child) process on the input in file `path`
// (`bytes` long): writes the peak's growth over the input held in memory
// before the parse, and the parse's CPU time, to `report`.
int measure(const std::string& path, std::size_t bytes, Mode mode, int report) {
  std::string error;
  auto parser = bench::loadPublicJson(&error);
  if (parser == nullptr) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  std::string input;
  if (mode == kBuffer || mode == kBufferTree) input = readFile(path, bytes);
  const long before = peakKiB();
  const double started = cpuSeconds();
  synlib::ParseRequest request;
  EventCounter counter;
  if (mode == kReadEvents || mode == kFileEvents) request.events = &counter;
  request.tree = mode == kBufferTree;
  bool accepted;
  if (mode == kFileEvents || mode == kFile) {
    accepted = parser->parseFile(path, request).accepted();
  } else {
    if (mode == kReadEvents || mode == kRead) input = readFile(path, bytes);
    accepted = parser->parse(input, request).accepted();
  }
  const double figures[2] = {static_cast<double>(peakKiB() - before), cpuSeconds() - started};
  if (write(report, figures, sizeof figures) != sizeof figures) return 1;
  return accepted ? 0 : 1;
}

// Runs one measurement in a child of its own; false when it failed.
bool runChild(const std::string& path, std::size_t bytes, Mode mode, double* grownKiB,
              double* seconds) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return false;
  std::fflush(stdout);
  pid_t child = fork();
  if (child == 0) {
    close(pipeEnds[0]);
    _exit(measure(path, bytes, mode, pipeEnds[1]));
  }
  close(pipeEnds[1]);
  double figures[2] = {0, 0};
  const bool got = read(pipeEnds[0], figures, sizeof figures) == sizeof figures;
  close(pipeEnds[0]);
  int result = 0;
  waitpid(child, &result, 0);
  *grownKiB = figures[0];
  *seconds = figures[1];
  return got && WIFEXITED(result) && WEXITSTATUS(result) == 0;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

std::string folderOf(const char* program) {
  const char* slash = std::strrchr(program, '/');
  return slash == nullptr ? std::string(".") : std::string(program, slash);
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 1;
  std::vector<std::size_t> sizes;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc)
      runs = std::max(1, std::atoi(argv[++i]));
    else
      sizes.push_back(std::strtoul(argv[i], nullptr, 10));
  }
  if (sizes.empty()) sizes = {10, 100, 1024};
  int status = 0;
  const std::string path =
      folderOf(argv[0]) + "/public-memory-" + std::to_string(getpid()) + ".json";
  for (std::size_t mib : sizes) {
    // The input is made in a child of its own: a child inherits its
    // parent's peak, which must stay small.
    std::fflush(stdout);
    pid_t writer = fork();
    if (writer == 0) {
      std::ofstream out(path, std::ios::binary);
      out << bench::makeJson(mib << 20);
      _exit(out.good() ? 0 : 1);
    }
    int written = 0;
    waitpid(writer, &written, 0);
    std::size_t bytes = 0;
    {
      std::ifstream in(path, std::ios::binary | std::ios::ate);
      bytes = in ? static_cast<std::size_t>(in.tellg()) : 0;
    }
    if (!WIFEXITED(written) || WEXITSTATUS(written) != 0 || bytes == 0) {
      std::printf("cannot write %s\n", path.c_str());
      status = 1;
      break;
    }
    for (int mode = 0; mode < kModes; ++mode) {
      // The tree grows with the input (see docs/performance.md).
      if (mode == kBufferTree && mib > kLargestTree) continue;
      const bool timed = mode >= kReadEvents;
      std::vector<double> times;
      double grown = 0;
      bool fine = true;
      for (int run = 0; run < (timed ? runs : 1); ++run) {
        double kib = 0, seconds = 0;
        fine = runChild(path, bytes, static_cast<Mode>(mode), &kib, &seconds) && fine;
        if (run == 0) grown = kib;
        times.push_back(seconds);
      }
      if (!fine) status = 1;
      const double seconds = median(times);
      std::printf(
          "%7.1f MiB  %-16s %s  peak grew by %8.1f MiB = %5.2f x input  %8.0f ms CPU  %6.1f MB/s\n",
          static_cast<double>(bytes) / (1 << 20), kModeNames[mode], fine ? "accepted" : "FAILED",
          grown / 1024.0, grown * 1024.0 / static_cast<double>(bytes), seconds * 1000,
          static_cast<double>(bytes) / 1e6 / seconds);
      std::fflush(stdout);
    }
  }
  std::remove(path.c_str());
  return status;
}
