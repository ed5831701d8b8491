// The parse benchmark's fixture, shared by the benchmark and by the driver
// that callgrind runs: one language's grammar (examples/*/*.grammar)
// compiled by the tool into a temporary folder and loaded back through
// readGrammar, its scanner, the parse driver, a generated input of a given
// size, and the peers' view of the same grammar (the synlib terminal of
// each scanner kind, the dense LL(1) table).
#ifndef SYNLIB_BENCH_PARSE_SETUP_H
#define SYNLIB_BENCH_PARSE_SETUP_H

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "dense_ll1.h"
#include "keyword_index.h"
#include "loaded_grammar.h"
#include "parser_driver.h"
#include "peer_kinds.h"
#include "scanner.h"

namespace bench {

// A language of the parse benchmark.
struct ParseLanguage {
  const char* name;     // "json", "pascal"
  const char* grammar;  // the grammar text's path
  // The same text of about `bytes` bytes on every run.
  std::string (*makeInput)(std::size_t bytes);
  const char* const* terminalNames;  // the synlib terminal of each scanner kind
  int kinds;
  const PeerParsers& (*peers)();
};

const ParseLanguage& jsonLanguage();
const ParseLanguage& pascalLanguage();
// The language named `name`, or null.
const ParseLanguage* findLanguage(const std::string& name);

// An array of records that use every kind of JSON value, nested objects
// and arrays, escapes in strings, and whitespace between tokens.
std::string makeJson(std::size_t bytes);
// A program of many procedures with variables, assignments, calls, if,
// while and writeln statements, expressions and comments: mostly keywords
// and short names.
std::string makePascal(std::size_t bytes);

struct ParseSetup {
  // Compiles and loads the grammar and makes an input of `inputBytes`.
  // `error` is empty when everything is ready.
  ParseSetup(const ParseLanguage& language, std::size_t inputBytes);

  const ParseLanguage& language;
  std::string error;
  synlib::LoadedGrammar grammar;
  synlib::ScannerSpec spec;
  synlib::Scanner scanner;
  std::unique_ptr<synlib::ParseDriver> driver;
  std::string input;  // NUL-terminated, as every std::string
  // The input and two NUL bytes, for flex's in-place buffer (which flex
  // writes into while it scans, and restores).
  mutable std::string flexBuffer;
  DenseLL1 dense;
  // The parse driver's view of the keywords, for synlib's scanner under Bison.
  std::unique_ptr<synlib::KeywordIndex> keywordIndex;
  std::vector<int> kindOf;     // terminal number -> peer kind (the unknown text's for others)
  std::size_t tokenCount = 0;  // the tool's scanner's tokens, the end included

  // The input's tokens from the tool's scanner, keywords looked up in the
  // loaded keyword table as the driver does.
  std::vector<synlib::Token> scan() const;
  // The parse driver on the input, without tree or functions.
  bool parseSynlib() const;
  bool parseBisonHand() const { return peers().bisonHand(input.data(), input.size()); }
  bool parseBisonFlex() const { return peers().bisonFlex(flexBuffer.data(), input.size()); }
  // The Bison parser calling synlib's scanner for each token; the tokens
  // it was given, the end included, go to `*tokens` when asked for, and an
  // input with lexical errors is not accepted.
  bool parseBisonSynlib(std::size_t* tokens = nullptr) const;
  bool parseDenseHand() const { return peers().denseHand(dense, input.data(), input.size()); }
  std::size_t scanHand() const { return peers().scanHand(input.data(), input.size()); }
  std::size_t scanFlex() const { return peers().scanFlex(flexBuffer.data(), input.size()); }
  // synlib's scanner as the Bison parser calls it, alone: the tokens.
  std::size_t scanSynlibLexer() const;

 private:
  const PeerParsers& peers() const { return language.peers(); }
};

}  // namespace bench

#endif
