// synlib's own scanner as a Bison parser calls its scanner: one token per
// call, as the language's peer kind. Underneath, the scan fills a window of
// tokens at a time and drops the ones read (TokenScan::scanWindow), as the
// parse driver's fast path reads them, with the driver's keyword index: the
// same scanner on the same common path, so that a Bison parser on it and
// the parse driver differ in the parse alone.
#ifndef SYNLIB_BENCH_SYNLIB_LEXER_H
#define SYNLIB_BENCH_SYNLIB_LEXER_H

#include <cstddef>
#include <string_view>
#include <vector>

#include "diagnostics.h"
#include "keyword_index.h"
#include "scanner.h"

namespace bench {

class SynlibLexer {
 public:
  // Tokens of the driver's window at a time (the fast path's refill).
  static constexpr std::size_t kWindow = 4096;

  // A scan of `input` with `scanner`, keywords found in `keywords`;
  // `kindOf` gives the peer kind of each terminal number below 400. All of
  // them must outlive the lexer.
  SynlibLexer(const synlib::Scanner& scanner, const synlib::KeywordIndex& keywords,
              const std::vector<int>& kindOf, std::string_view input);

  // The next token's kind; 0 (the end) from the end of the input on.
  int next() {
    if (current == window.size() && !refill()) return 0;
    return kindOf[static_cast<std::size_t>(window[current++].terminal)];
  }
  // The tokens scanned, the end included; and the lexical errors met.
  std::size_t tokenCount() const { return scan.tokenCount(); }
  std::size_t errorCount() const { return diagnostics.errorCount(); }

 private:
  bool refill();

  synlib::Diagnostics diagnostics;
  synlib::KeywordLookup lookup;
  std::vector<synlib::Token> window;
  synlib::TokenScan scan;
  const int* kindOf;
  std::size_t current = 0;
};

}  // namespace bench

#endif
