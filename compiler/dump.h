// Writing a loaded compiled grammar for people (text), for programs (JSON)
// and for Graphviz (dot): its symbols with their keyword flags, its rules
// with their display names (getMassagedName), its parse table with the
// ambiguous cells marked, and the scanner definitions when known.
#ifndef SYNLIB_COMPILER_DUMP_H
#define SYNLIB_COMPILER_DUMP_H

#include <ostream>

#include "loaded_grammar.h"
#include "scanner.h"

namespace synlib {

// `scanner` may be null (no FILE.tokens).
void writeDumpText(const LoadedGrammar& grammar, const ScannerSpec* scanner, std::ostream& out);
void writeDumpJson(const LoadedGrammar& grammar, const ScannerSpec* scanner, std::ostream& out);
// The grammar's structure as a Graphviz graph (see writeStructureDot), its
// ambiguous cells marked.
void writeDumpDot(const LoadedGrammar& grammar, std::ostream& out);

}  // namespace synlib

#endif
