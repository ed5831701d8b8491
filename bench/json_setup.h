// The JSON parse benchmark's fixture, shared by the benchmark and by the
// driver that callgrind runs: examples/json/json.grammar compiled by the
// tool into a temporary folder and loaded back through readGrammar, its
// scanner, the parse driver, a generated JSON input, and the Bison peer's
// kind of every terminal.
#ifndef SYNLIB_BENCH_JSON_SETUP_H
#define SYNLIB_BENCH_JSON_SETUP_H

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "json/json_tokens.h"
#include "loaded_grammar.h"
#include "parser_driver.h"
#include "scanner.h"

namespace bench {

// A JSON text of about `bytes` bytes: an array of records that use every
// kind of value, nested objects and arrays, escapes in strings, and
// whitespace between tokens. The same text on every run.
std::string makeJson(std::size_t bytes);

struct JsonSetup {
  // Compiles and loads the grammar and makes an input of `inputBytes`.
  // `error` is empty when everything is ready.
  explicit JsonSetup(std::size_t inputBytes);

  std::string error;
  synlib::LoadedGrammar grammar;
  synlib::ScannerSpec spec;
  synlib::Scanner scanner;
  std::unique_ptr<synlib::ParseDriver> driver;
  std::string input;
  std::vector<JsonToken> kindOf;  // by terminal number
  std::size_t tokenCount = 0;     // set by the user of the fixture

  // The input's tokens from the tool's scanner, keywords looked up in the
  // loaded keyword table as the driver does.
  std::vector<synlib::Token> scan() const;
  // The parse driver on the input, without tree or functions.
  bool parseSynlib() const;
  // The Bison parser on `tokens`.
  bool parseBison(const std::vector<synlib::Token>& tokens) const;

 private:
  bool mapTerminals();
};

}  // namespace bench

#endif
