// The cost of UTF-8 token patterns on text that is mostly not ASCII: the
// scanner on about 8 MB of words in Cyrillic, Greek, CJK and Latin with
// accents, numbers and punctuation, once with patterns over code points
// (words are \p{L}+, every byte of the input checked to be well-formed)
// and once in the byte encoding with the byte classes that take the same
// tokens from well-formed input ([A-Za-z\x80-\xFF]+). A JSON-like variant
// scans strings of such text with [^"]* against the same in bytes.
//
//   BM_Utf8Words / BM_BytesWords      words, numbers, punctuation
//   BM_Utf8Strings / BM_BytesStrings  quoted strings and commas
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "scanner.h"

namespace {

using synlib::PatternEncoding;
using synlib::Scanner;
using synlib::ScannerSpec;
using synlib::Token;

const char* const kWords[] = {"привет", "мир",    "данные", "γλώσσα", "λέξη", "αριθμός",
                              "東京",   "文字列", "解析器", "größe",  "café", "naïve",
                              "число",  "ἀρχή",   "日本語", "Äpfel"};

// About `bytes` bytes of words, numbers and punctuation (`strings`: quoted
// words separated by commas instead).
std::string makeText(std::size_t bytes, bool strings) {
  std::mt19937 random(7);
  std::string out;
  while (out.size() < bytes) {
    const std::size_t pick = random() % (std::size(kWords) + 2);
    if (strings) {
      out += '"';
      out += pick < std::size(kWords) ? kWords[pick] : "ascii text";
      out += "\", ";
    } else if (pick < std::size(kWords)) {
      out += kWords[pick];
      out += random() % 4 == 0 ? ", " : " ";
    } else {
      out += std::to_string(random() % 100000) + (pick % 2 ? ". " : " ");
    }
    if (random() % 12 == 0) out += '\n';
  }
  return out;
}

ScannerSpec makeSpec(bool utf8, bool strings) {
  ScannerSpec spec;
  spec.encoding = utf8 ? PatternEncoding::kUtf8 : PatternEncoding::kBytes;
  spec.literals = {{3, ","}, {4, "."}};
  if (strings)
    spec.patterns = {{5, "string", "\"[^\"]*\""}};
  else
    spec.patterns = {{5, "word", utf8 ? "\\p{L}+" : "[A-Za-z\\x80-\\xFF]+"}, {6, "num", "[0-9]+"}};
  return spec;
}

void scanBench(benchmark::State& state, bool utf8, bool strings) {
  static const std::string words = makeText(8u << 20, false);
  static const std::string quoted = makeText(8u << 20, true);
  const std::string& input = strings ? quoted : words;
  Scanner scanner;
  std::string error;
  if (!scanner.compile(makeSpec(utf8, strings), &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  std::size_t tokens = 0;
  for (auto _ : state) {
    synlib::Diagnostics diagnostics;
    std::vector<Token> scanned = scanner.scan(input, {}, diagnostics);
    if (diagnostics.hasErrors()) {
      state.SkipWithError("the text did not scan");
      return;
    }
    tokens = scanned.size();
    benchmark::DoNotOptimize(scanned.data());
  }
  state.counters["MB/s"] = benchmark::Counter(static_cast<double>(input.size()) / 1e6,
                                              benchmark::Counter::kIsIterationInvariantRate);
  state.counters["tokens"] = static_cast<double>(tokens);
}

void BM_Utf8Words(benchmark::State& state) { scanBench(state, true, false); }
void BM_BytesWords(benchmark::State& state) { scanBench(state, false, false); }
void BM_Utf8Strings(benchmark::State& state) { scanBench(state, true, true); }
void BM_BytesStrings(benchmark::State& state) { scanBench(state, false, true); }
BENCHMARK(BM_Utf8Words)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BytesWords)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Utf8Strings)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BytesStrings)->Unit(benchmark::kMillisecond);

}  // namespace
