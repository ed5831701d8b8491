#include "corpus.h"

#include <algorithm>

namespace synlib {

namespace {

constexpr std::string_view kHeader = "=== ";
constexpr std::string_view kSeparator = "---";
constexpr std::string_view kInputFile = "<<< ";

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
  // The longest common subsequence by dynamic programming: the texts are
  // a case's tree or messages, small enough for the quadratic table.
  const std::size_t n = expected.size(), m = actual.size();
  std::vector<std::vector<std::size_t>> common(n + 1, std::vector<std::size_t>(m + 1, 0));
  for (std::size_t i = n; i-- > 0;)
    for (std::size_t j = m; j-- > 0;)
      common[i][j] = expected[i] == actual[j] ? common[i + 1][j + 1] + 1
                                              : std::max(common[i + 1][j], common[i][j + 1]);
  std::vector<std::string> all;
  std::size_t i = 0, j = 0;
  while (i < n || j < m) {
    if (i < n && j < m && expected[i] == actual[j]) {
      all.push_back(" " + expected[i]);
      ++i, ++j;
    } else if (i < n && (j == m || common[i + 1][j] >= common[i][j + 1])) {
      all.push_back("-" + expected[i++]);
    } else {
      all.push_back("+" + actual[j++]);
    }
  }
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
