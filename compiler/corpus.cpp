#include "corpus.h"

#include <algorithm>
#include <cstdint>

namespace synlib {

namespace {

constexpr std::string_view kHeader = "=== ";
constexpr std::string_view kSeparator = "---";
constexpr std::string_view kInputFile = "<<< ";

// The largest table that diffLines builds: 16 MiB.
constexpr std::size_t kMaxDiffCells = std::size_t(1) << 22;

bool isHeader(const std::string& line) {
  return line.compare(0, kHeader.size(), kHeader) == 0 || line == "===";
}

// A line as the corpus means it: without a carriage return that an
// editor on Windows may have left before the newline.
std::string withoutReturn(std::string line) {
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

}  // namespace

std::vector<std::string> splitLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    lines.emplace_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

CorpusFile readCorpus(std::string_view text, Diagnostics& diagnostics) {
  CorpusFile corpus;
  std::vector<std::string> lines = splitLines(text);
  std::size_t i = 0;
  for (; i < lines.size() && !isHeader(withoutReturn(lines[i])); ++i)
    corpus.preamble += lines[i] + "\n";
  while (i < lines.size()) {
    CorpusCase c;
    c.line = static_cast<int>(i) + 1;
    std::string header = withoutReturn(lines[i++]);
    c.name = header.size() > kHeader.size() ? header.substr(kHeader.size()) : std::string();
    while (!c.name.empty() && c.name.back() == ' ') c.name.pop_back();
    bool separated = false;
    for (; i < lines.size() && !isHeader(withoutReturn(lines[i])); ++i) {
      std::string line = withoutReturn(lines[i]);
      if (!separated && line == kSeparator) {
        separated = true;
      } else if (separated) {
        c.expected.push_back(line);
      } else {
        c.input += lines[i] + "\n";
      }
    }
    while (!c.expected.empty() && c.expected.back().empty()) c.expected.pop_back();
    std::size_t newline = c.input.find('\n');
    std::string only = withoutReturn(c.input.substr(0, newline));
    if (newline + 1 == c.input.size() && only.compare(0, kInputFile.size(), kInputFile) == 0)
      c.inputFile = only.substr(kInputFile.size());
    if (c.name.empty()) {
      diagnostics.error({c.line, 1}, "a case needs a name after \"=== \"");
    } else if (!separated) {
      diagnostics.error({c.line, 1},
                        "the case \"" + c.name + "\" has no \"---\" line after its input");
    } else {
      corpus.cases.push_back(std::move(c));
    }
  }
  return corpus;
}

std::string writeCorpus(const CorpusFile& corpus) {
  std::string out = corpus.preamble;
  for (std::size_t k = 0; k < corpus.cases.size(); ++k) {
    const CorpusCase& c = corpus.cases[k];
    if (k > 0) out += "\n";
    out += std::string(kHeader) + c.name + "\n";
    out += c.inputFile.empty() ? c.input : std::string(kInputFile) + c.inputFile + "\n";
    out += std::string(kSeparator) + "\n";
    for (const std::string& line : c.expected) out += line + "\n";
  }
  return out;
}

std::vector<std::string> diffLines(const std::vector<std::string>& expected,
                                   const std::vector<std::string>& actual, std::size_t context) {
  std::vector<std::string> all;
  // The lines both begin with are unchanged; the rest is compared by the
  // longest common subsequence, by dynamic programming over a table of a
  // cell for each pair of lines, when it has at most kMaxDiffCells. Past
  // that (two long outputs, each far from the other) the lines both end
  // with are set apart too, and what remains between is shown as removed,
  // then added, or compared if its table is small enough now.
  std::size_t head = 0;
  while (head < expected.size() && head < actual.size() && expected[head] == actual[head]) {
    all.push_back(" " + expected[head]);
    ++head;
  }
  std::size_t n = expected.size() - head, m = actual.size() - head;
  std::size_t tail = 0;
  if (n + 1 > kMaxDiffCells / (m + 1)) {
    while (tail < n && tail < m &&
           expected[expected.size() - 1 - tail] == actual[actual.size() - 1 - tail])
      ++tail;
    n -= tail;
    m -= tail;
  }
  const std::string* e = expected.data() + head;
  const std::string* a = actual.data() + head;
  if (n + 1 <= kMaxDiffCells / (m + 1)) {
    // common[i * (m + 1) + j]: the longest common subsequence of e[i..]
    // and a[j..].
    const std::size_t width = m + 1;
    std::vector<std::uint32_t> common((n + 1) * width, 0);
    for (std::size_t i = n; i-- > 0;)
      for (std::size_t j = m; j-- > 0;)
        common[i * width + j] =
            e[i] == a[j] ? common[(i + 1) * width + j + 1] + 1
                         : std::max(common[(i + 1) * width + j], common[i * width + j + 1]);
    std::size_t i = 0, j = 0;
    while (i < n || j < m) {
      if (i < n && j < m && e[i] == a[j]) {
        all.push_back(" " + e[i]);
        ++i, ++j;
      } else if (i < n && (j == m || common[(i + 1) * width + j] >= common[i * width + j + 1])) {
        all.push_back("-" + e[i++]);
      } else {
        all.push_back("+" + a[j++]);
      }
    }
  } else {
    for (std::size_t i = 0; i < n; ++i) all.push_back("-" + e[i]);
    for (std::size_t j = 0; j < m; ++j) all.push_back("+" + a[j]);
  }
  for (std::size_t k = expected.size() - tail; k < expected.size(); ++k)
    all.push_back(" " + expected[k]);
  // Keep `context` unchanged lines around each change.
  std::vector<bool> keep(all.size(), false);
  for (std::size_t k = 0; k < all.size(); ++k) {
    if (all[k][0] == ' ') continue;
    std::size_t from = k > context ? k - context : 0;
    std::size_t to = std::min(all.size(), k + context + 1);
    for (std::size_t x = from; x < to; ++x) keep[x] = true;
  }
  std::vector<std::string> out;
  for (std::size_t k = 0; k < all.size(); ++k) {
    if (keep[k])
      out.push_back(all[k]);
    else if (out.empty() || out.back() != "...")
      out.push_back("...");
  }
  return out;
}

}  // namespace synlib
