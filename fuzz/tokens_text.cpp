// Fuzz target: the scanner definitions that travel beside a compiled
// grammar (FILE.tokens), read by the parse, check and dump commands:
// readTokensText over arbitrary text, then for definitions it accepts the
// written form read back, the scanner compiled, and the input itself
// scanned with that scanner.
//
// Checks: the reader answers true exactly when it added no error; accepted
// definitions are written and read back to the same text; a compiled
// scanner's tokens lie in order inside what it scanned and end with one
// end token at its end.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "diagnostics.h"
#include "scanner.h"
#include "support/check.h"

using namespace synlib;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  Diagnostics diagnostics("fuzz.tokens");
  ScannerSpec spec;
  const bool read = readTokensText(text, &spec, diagnostics);
  FUZZ_CHECK(read == !diagnostics.hasErrors());
  if (!read) return 0;

  const std::string written = writeTokensText(spec);
  ScannerSpec again;
  Diagnostics againDiagnostics("fuzz.tokens");
  FUZZ_CHECK(readTokensText(written, &again, againDiagnostics));
  FUZZ_CHECK(writeTokensText(again) == written);

  Scanner scanner;
  std::string error;
  if (!scanner.compile(spec, &error)) {
    FUZZ_CHECK(!error.empty());
    return 0;
  }
  Diagnostics scanDiagnostics("fuzz.input");
  const std::vector<Token> tokens = scanner.scan(text, KeywordLookup(), scanDiagnostics);
  FUZZ_CHECK(!tokens.empty());
  FUZZ_CHECK(tokens.back().terminal == spec.endTerminal && tokens.back().offset == size);
  std::size_t end = 0;
  for (std::size_t i = 0; i + 1 < tokens.size(); ++i) {
    FUZZ_CHECK(tokens[i].length > 0 && tokens[i].offset >= end);
    end = tokens[i].offset + tokens[i].length;
    FUZZ_CHECK(end <= size);
  }
  return 0;
}
