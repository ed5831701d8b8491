// Loading what the commands are named on a command line, with a message
// ("FILE: reason", one a line on `err`) for every fault: a compiled grammar
// file with its FILE.tokens, a library of expansion functions, a file read
// whole.
#ifndef SYNLIB_PARSER_PAIR_LOADING_H
#define SYNLIB_PARSER_PAIR_LOADING_H

#include <synlib.h>

#include <memory>
#include <ostream>
#include <string>

#include "loaded_grammar.h"
#include "scanner.h"

namespace synlib {

// Writes "FILE: message" and answers 1, a command's status for it.
int fail(std::ostream& err, const std::string& file, const std::string& message);

// Reads a whole file a command was given, or says why not.
bool readFile(const std::string& path, std::string* text, std::ostream& err);

// Loads FILE and, when present, FILE.tokens, which must have been written
// with FILE's very bytes. `scanner` stays empty without the tokens file;
// `*tokensFound` tells which.
bool loadCompiled(const std::string& file, LoadedGrammar& grammar, ScannerSpec* scanner,
                  bool* tokensFound, std::ostream& err);

// Loads the library of expansion functions at `path` once its file is
// checked; null after a message (with the system's reason) when it can't
// be. A name that names no file is left to the system's search.
std::unique_ptr<DllDesc> loadActions(const std::string& path, std::ostream& err);

}  // namespace synlib

#endif
