// Replays a fuzz target's seed corpus and regression folder through its
// entry function, one test per file. The entry function checks its own
// invariants and stops the process when one breaks, so a failing input
// shows as the test that was running when the process ended.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "support/exact_copy.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

namespace fs = std::filesystem;

struct Input {
  std::string folder;  // "corpus" or "regressions"
  fs::path path;
};

// How gtest names an input in its messages.
void PrintTo(const Input& input, std::ostream* out) { *out << input.path.string(); }

std::vector<Input> inputsIn(const std::string& folder, const fs::path& directory) {
  std::vector<Input> inputs;
  std::error_code error;
  if (!fs::is_directory(directory, error)) return inputs;
  for (const auto& entry : fs::directory_iterator(directory)) {
    if (entry.is_regular_file()) inputs.push_back({folder, entry.path()});
  }
  std::sort(inputs.begin(), inputs.end(),
            [](const Input& a, const Input& b) { return a.path < b.path; });
  return inputs;
}

std::vector<Input> allInputs() {
  std::vector<Input> inputs = inputsIn("corpus", FUZZ_CORPUS_DIR);
  std::vector<Input> regressions = inputsIn("regressions", FUZZ_REGRESSION_DIR);
  inputs.insert(inputs.end(), regressions.begin(), regressions.end());
  return inputs;
}

std::vector<unsigned char> readBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(in),
                                    std::istreambuf_iterator<char>());
}

// A test name from a file name: letters and digits kept, the rest '_'.
std::string testName(const testing::TestParamInfo<Input>& info) {
  std::string name = info.param.folder + "_" + info.param.path.filename().string();
  for (char& c : name) {
    bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!keep) c = '_';
  }
  return name + "_" + std::to_string(info.index);
}

class Replay : public testing::TestWithParam<Input> {};

TEST_P(Replay, EntryFunctionAcceptsInput) {
  std::vector<unsigned char> bytes = readBytes(GetParam().path);
  // A copy of exactly the file's size, so that a sanitizer sees any read
  // past the end, as it does under libFuzzer.
  EXPECT_EQ(LLVMFuzzerTestOneInput(test_support::exactCopy(bytes).get(), bytes.size()), 0)
      << GetParam().path;
}

INSTANTIATE_TEST_SUITE_P(Inputs, Replay, testing::ValuesIn(allInputs()), testName);

// The seed corpus is what the fuzzer starts from; a target without one
// would begin from nothing.
TEST(ReplaySources, SeedCorpusIsPresent) {
  EXPECT_FALSE(inputsIn("corpus", FUZZ_CORPUS_DIR).empty()) << FUZZ_CORPUS_DIR;
}

}  // namespace
