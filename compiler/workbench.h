// What the grammar author's commands (test, diagram, diff) share: a grammar
// named on the command line, as a grammar text compiled in-process or as a
// compiled file with its FILE.tokens, loaded ready to parse with.
#ifndef SYNLIB_COMPILER_WORKBENCH_H
#define SYNLIB_COMPILER_WORKBENCH_H

#include <memory>
#include <ostream>
#include <string>

#include "analysis.h"
#include "grammar.h"
#include "loaded_grammar.h"
#include "scanner.h"

namespace synlib {

struct Workbench {
  std::string path;
  bool fromText = false;  // a grammar text, compiled in-process
  // The grammar text's own model: the loaded one's symbols and rules, with
  // the positions of what the author wrote. Empty for a compiled file.
  Grammar text;
  LoadedGrammar loaded;  // what a parser runs
  ScannerSpec spec;
  Scanner scanner;  // compiled from spec
  Analysis analysis;

  // The model with positions when there are any.
  const Grammar& model() const { return fromText ? text : loaded.getModel(); }
};

// Loads the grammar at `path`: a compiled file (recognised by the NUL
// bytes that every compiled file holds and no grammar text may) with its
// FILE.tokens, or a grammar text, compiled as `synlib compile` would
// (its warnings go to `err` too). Null after messages on `err` when the
// grammar can't be read, compiled or parsed with.
std::unique_ptr<Workbench> loadWorkbench(const std::string& path, std::ostream& err);

// Reads the file at `path` whole, as bytes; false with the reason in
// `*why` ("cannot read the file: ...", "is a folder, not a file"), and
// `*missing` (when given) set when nothing stands at the path.
bool readFileBytes(const std::string& path, std::string* text, std::string* why,
                   bool* missing = nullptr);

}  // namespace synlib

#endif
