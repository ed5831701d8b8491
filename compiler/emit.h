// Writing a compiled grammar through the library's builder functions:
// initTables, addSymbol for every symbol, addRuleFactor for every element,
// addParsingTableEntry for every cell (a conflicting cell once per rule, so
// that it loads as an ambiguous rule), then writeRules. The scanner
// definitions go beside the compiled file, as FILE.tokens.
#ifndef SYNLIB_COMPILER_EMIT_H
#define SYNLIB_COMPILER_EMIT_H

#include <string>

#include "analysis.h"
#include "grammar.h"
#include "scanner.h"

namespace synlib {

// The path of the scanner definitions that belong to compiled file `path`.
std::string tokensPath(const std::string& path);

// Builds `grammar` with its table in the library's builder and writes it to
// `path`, then writes `scanner` to tokensPath(path). Answers true on
// success; false with `*error` when the library refused a call or a file
// could not be written.
bool emitGrammar(const Grammar& grammar, const Analysis& analysis, const ScannerSpec& scanner,
                 const std::string& path, std::string* error);

}  // namespace synlib

#endif
