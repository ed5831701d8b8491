// Writing a compiled grammar through the library's builder functions:
// initTables, addSymbol for every symbol, addRuleFactor for every element,
// addParsingTableEntry for every cell (a conflicting cell once per rule, so
// that it loads as an ambiguous rule), then writeRules. The scanner
// definitions go beside the compiled file, as FILE.tokens, with the digest
// of the compiled file's bytes: the two are written and replaced as one
// unit (see emit.cpp), through the operations of file_methods.h.
#ifndef SYNLIB_COMPILER_EMIT_H
#define SYNLIB_COMPILER_EMIT_H

#include <string>

#include "analysis.h"
#include "grammar.h"
#include "scanner.h"

namespace synlib {

// Builds `grammar` with its table in the library's builder and writes it to
// `path`, and `scanner` to tokensPath(path). Answers true when both are in
// place and synced; false with `*error` (the cause in the system's words)
// when the library refused a call or a file could not be written. A failure
// before the files are replaced leaves the old ones as they were and no
// temporary file; compiles to one `path` wait for each other.
bool emitGrammar(const Grammar& grammar, const Analysis& analysis, const ScannerSpec& scanner,
                 const std::string& path, std::string* error);

}  // namespace synlib

#endif
