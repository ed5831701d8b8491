// Peak memory of the parser library's public interface on generated JSON
// inputs: for each size the process's peak resident set (getrusage) before
// and after one parse, in a fresh child process per measurement that holds
// only the grammar and (for a buffer) the input read from a file, so that
// no earlier peak hides the parse's. Modes: a buffer without a tree (the
// input, in memory already, is not counted), a buffer with the tree, and a
// file in event mode (Parser::parseFile with a counting ParseEvents). Above
// 100 MiB the tree is not measured.
//
//   synlib_public_memory [MiB...]      (default: 10 100 1024)
#include <synlib/parser.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "event_counter.h"
#include "parse_setup.h"
#include "public_json.h"

namespace {

constexpr std::size_t kLargest = 100;

long peakKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// One measurement in this (child) process on the input in file `path`
// (`bytes` long): prints the peak's growth over the input held in memory.
int measure(const std::string& path, std::size_t bytes, int mode) {
  std::string error;
  auto parser = bench::loadPublicJson(&error);
  if (parser == nullptr) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  std::string input;
  if (mode != 2) {
    input.resize(bytes);
    std::ifstream in(path, std::ios::binary);
    in.read(&input[0], static_cast<std::streamsize>(bytes));
  }
  const long before = peakKiB();
  synlib::ParseRequest request;
  EventCounter counter;
  bool accepted;
  if (mode == 2) {
    request.events = &counter;
    accepted = parser->parseFile(path, request).accepted();
  } else {
    request.tree = mode == 1;
    accepted = parser->parse(input, request).accepted();
  }
  const long grown = peakKiB() - before;
  static const char* const kModes[] = {"buffer, no tree", "buffer, tree", "file, events"};
  std::printf("%7.1f MiB  %-16s %s  peak grew by %8.1f MiB = %5.2f x input\n",
              static_cast<double>(bytes) / (1 << 20), kModes[mode],
              accepted ? "accepted" : "REJECTED", grown / 1024.0,
              grown * 1024.0 / static_cast<double>(bytes));
  std::fflush(stdout);  // the child ends with _exit, which flushes nothing
  return accepted ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::size_t> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::strtoul(argv[i], nullptr, 10));
  if (sizes.empty()) sizes = {10, 100, 1024};
  int status = 0;
  const std::string path = "/tmp/synlib-public-memory-" + std::to_string(getpid()) + ".json";
  for (std::size_t mib : sizes) {
    // The input is made in a child of its own: a child inherits its
    // parent's peak, which must stay small.
    std::fflush(stdout);
    pid_t writer = fork();
    if (writer == 0) {
      std::ofstream(path, std::ios::binary) << bench::makeJson(mib << 20);
      _exit(0);
    }
    waitpid(writer, nullptr, 0);
    std::size_t bytes = 0;
    {
      std::ifstream in(path, std::ios::binary | std::ios::ate);
      bytes = static_cast<std::size_t>(in.tellg());
    }
    // The tree grows with the input (see docs/performance.md): above
    // kLargest MiB it is left out.
    for (int mode = 0; mode < 3; ++mode) {
      if (mode == 1 && mib > kLargest) continue;
      std::fflush(stdout);
      pid_t child = fork();
      if (child == 0) _exit(measure(path, bytes, mode));
      int result = 0;
      waitpid(child, &result, 0);
      if (!WIFEXITED(result) || WEXITSTATUS(result) != 0) status = 1;
    }
  }
  std::remove(path.c_str());
  return status;
}
