// Fuzz target: the synlib tool's grammar reader and its LL(1) analysis
// over arbitrary text: readGrammarText, then for a text without errors the
// analysis, the problem report, the written report, the scanner's
// compilation and the scanner definitions written and read back.
//
// Checks: the reader answers messages, never a crash or a hang (nesting is
// bounded, so is the automaton); a grammar read without errors is well
// formed (numbers in their ranges, every element a known symbol, no empty
// rule, the start symbol a non-terminal with rules); every message lies
// within the text; the scanner definitions read back into the same text.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>

#include "analysis.h"
#include "diagnostics.h"
#include "digest.h"
#include "grammar_reader.h"
#include "report.h"
#include "scanner.h"
#include "support/check.h"

using namespace synlib;

namespace {

void checkShape(const Grammar& grammar) {
  FUZZ_CHECK(grammar.symbols.size() == static_cast<std::size_t>(kSlots));
  FUZZ_CHECK(grammar.has(kEndTerminal) && grammar.has(kEmptyTerminal));
  FUZZ_CHECK(isNonTerminalNumber(grammar.start) && grammar.has(grammar.start));
  for (int number = 1; number < kSlots; ++number) {
    const GrammarSymbol& symbol = grammar.at(number);
    if (symbol.number == 0) continue;
    FUZZ_CHECK(symbol.number == number);
    FUZZ_CHECK(symbol.name.size() <= static_cast<std::size_t>(kMaxNameLength));
    if (isTerminalNumber(number)) {
      FUZZ_CHECK(symbol.rules.empty());
      continue;
    }
    FUZZ_CHECK(!symbol.keyword && !symbol.rules.empty());
    for (const Rule& rule : symbol.rules) {
      FUZZ_CHECK(!rule.elements.empty());
      for (const Element& element : rule.elements) {
        FUZZ_CHECK(grammar.has(element.symbol));
        FUZZ_CHECK(element.expansion.size() <= static_cast<std::size_t>(kMaxNameLength));
      }
    }
  }
}

// The 1-based line count of `text` plus one, the furthest line a message
// may name.
int lastLine(std::string_view text) {
  int lines = 1;
  for (char c : text) lines += c == '\n';
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  HeapLeakGuard leaks;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  Diagnostics diagnostics("fuzz.grammar");
  GrammarText read = readGrammarText(text, diagnostics);
  if (!diagnostics.hasErrors()) {
    checkShape(read.grammar);
    Analysis analysis = analyze(read.grammar);
    Scanner scanner;
    std::string error;
    // The reader compiled the same definitions already.
    FUZZ_CHECK(scanner.compile(read.scanner, &error));
    reportProblems(
        read.grammar, analysis, [&](int terminal) { return scanner.sample(terminal); }, false,
        diagnostics);
    std::ostringstream report;
    writeReport(read.grammar, analysis, report);

    read.scanner.grammarDigest = digestOf(text.data(), text.size());
    const std::string tokens = writeTokensText(read.scanner);
    ScannerSpec again;
    Diagnostics tokenDiagnostics("fuzz.tokens");
    FUZZ_CHECK(readTokensText(tokens, &again, tokenDiagnostics));
    FUZZ_CHECK(writeTokensText(again) == tokens);
  }
  const int lines = lastLine(text);
  for (const Diagnostic& d : diagnostics.all()) {
    FUZZ_CHECK(d.where.line >= 0 && d.where.line <= lines);
  }
  std::ostringstream messages;
  diagnostics.print(messages);
  leaks.verify();
  return 0;
}
