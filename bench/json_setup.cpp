/*
 * Prepares everything the JSON parse benchmark needs, then runs either parser on it. The
 * constructor compiles the grammar into a temporary folder, loads the result and its token
 * definitions back, and builds the scanner and the driver. It then maps terminal numbers to the
 * peer's kinds and generates the input last. A step that fails leaves its message in `error` and
 * ends the setup, so the parse calls need an empty `error`. parseSynlib() scans and parses the
 * input itself, while parseBison() takes tokens that scan() made beforehand.
 */
#include "json_setup.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>

#include "commands.h"
#include "diagnostics.h"
#include "emit.h"
#include "synlib.h"

#ifndef BENCH_JSON_GRAMMAR
#error "BENCH_JSON_GRAMMAR names examples/json/json.grammar"
#endif

namespace bench {

namespace {

std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

std::string makeJson(std::size_t bytes) {
  // The fixed seed repeats the same random sequence on every run.
  std::mt19937 random(7);
  auto below = [&](unsigned bound) { return static_cast<unsigned>(random() % bound); };
  static const char* const kWords[] = {"alpha", "beta", "gamma", "delta", "epsilon",
                                       "zeta",  "eta",  "theta", "iota",  "kappa"};
  auto word = [&]() { return std::string(kWords[below(10)]); };
  std::string out = "[\n";
  // The size is tested only before a record is added, so the text overshoots `bytes` by up to
  // about a record plus the closing bracket. With `bytes` at 2 or less the array is empty.
  for (unsigned id = 0; out.size() < bytes; ++id) {
    if (id > 0) out += ",\n";
    out += "  {\"id\": " + std::to_string(id);
    out += ", \"name\": \"" + word() + " " + word() + (below(4) == 0 ? "\\n\\u00e9" : "") + "\"";
    // Six characters are kept of the six-decimal text: 123.45 prints as "123.450000" and becomes
    // "123.45", while 7.5 becomes "7.5000".
    out += ", \"score\": " + std::to_string(below(100000) / 100.0).substr(0, 6);
    out += ", \"ratio\": -" + std::to_string(below(9) + 1) + ".5e-" + std::to_string(below(9));
    out += ", \"active\": ";
    out += below(2) == 0 ? "true" : "false";
    out += ", \"parent\": null";
    out += ", \"tags\": [";
    // The count is drawn once, from 0 to 4, so some records have an empty tags array.
    for (unsigned t = 0, n = below(5); t < n; ++t) out += (t ? ", \"" : "\"") + word() + "\"";
    out += "], \"point\": {\"x\": " + std::to_string(below(1000)) +
           ", \"y\": " + std::to_string(below(1000)) + ", \"labels\": {}}";
    out += ", \"matrix\": [[" + std::to_string(below(10)) + ", " + std::to_string(below(10)) +
           "], [], [" + std::to_string(below(10)) + "]]}";
  }
  out += "\n]\n";
  return out;
}

// Terminals that mapTerminals() doesn't name keep kInvalid.
JsonSetup::JsonSetup(std::size_t inputBytes) : kindOf(kFirstNonTerminal, JsonToken::kInvalid) {
  char folder[] = "/tmp/synlib-bench-json-XXXXXX";
  // mkdtemp writes the final name over the X's, which is why `folder` is a writable array.
  if (mkdtemp(folder) == nullptr) {
    error = "no temporary folder";
    return;
  }
  std::string compiled = std::string(folder) + "/json.bin";
  synlib::CompileOptions options;
  options.grammar = BENCH_JSON_GRAMMAR;
  options.output = compiled;
  std::ostringstream out, err;
  if (synlib::runCompile(options, out, err) != 0) {
    error = "synlib compile failed: " + err.str();
    return;
  }
  std::string tokensFile = synlib::tokensPath(compiled);
  bool loaded = grammar.loadFile(compiled, &error);
  synlib::Diagnostics diagnostics(tokensFile);
  bool read = synlib::readTokensText(readText(tokensFile), &spec, diagnostics);
  // Both results are checked only after this cleanup, so a failed load or read still removes the
  // files. They go before the folder because rmdir takes only an empty one.
  std::remove(compiled.c_str());
  std::remove(tokensFile.c_str());
  rmdir(folder);
  if (!loaded) return;
  if (!read || !scanner.compile(spec, &error)) {
    // A failed readTokensText reports to `diagnostics` and skips scanner.compile, so `error` would
    // still be empty and look like success.
    if (error.empty()) error = "the scanner definitions don't read";
    return;
  }
  driver = std::make_unique<synlib::ParseDriver>(grammar, scanner);
  if (!mapTerminals()) return;
  input = makeJson(inputBytes);
}

// The peer's kind of each of the grammar's terminals, found by name.
bool JsonSetup::mapTerminals() {
  struct Name {
    const char* name;
    bench::JsonToken kind;
  };
  static const Name kNames[] = {
      {"$end", JsonToken::kEnd},          {"string", JsonToken::kString},
      {"number", JsonToken::kNumber},     {"true", JsonToken::kTrue},
      {"false", JsonToken::kFalse},       {"null", JsonToken::kNull},
      {"\"{\"", JsonToken::kLeftBrace},   {"\"}\"", JsonToken::kRightBrace},
      {"\"[\"", JsonToken::kLeftBracket}, {"\"]\"", JsonToken::kRightBracket},
      {"\",\"", JsonToken::kComma},       {"\":\"", JsonToken::kColon}};
  for (const Name& n : kNames) {
    bool found = false;
    for (int number = 1; number < kFirstNonTerminal; ++number) {
      Symbol* symbol = grammar.getSymbol(number);
      // Literal terminals carry their quotes in the name: the left brace is matched as the three
      // characters "{".
      if (symbol != nullptr && std::strcmp(symbol->getName(), n.name) == 0) {
        kindOf[static_cast<std::size_t>(number)] = n.kind;
        found = true;
      }
    }
    if (!found) {
      error = std::string("the grammar has no terminal ") + n.name;
      return false;
    }
  }
  return true;
}

std::vector<synlib::Token> JsonSetup::scan() const {
  KeywordTable* keywords = grammar.getKeywords();
  auto lookup = [keywords](std::string_view word) {
    char name[kNameMax + 1];
    // An overlong word can't fit the buffer and is answered with 0, the same as a word that isn't
    // a keyword.
    if (word.size() > static_cast<std::size_t>(kNameMax)) return 0;
    std::memcpy(name, word.data(), word.size());
    name[word.size()] = '\0';
    TerminalSymbol* t = keywords->find(name);
    return t != nullptr ? static_cast<int>(t->getNumber()) : 0;
  };
  synlib::Diagnostics diagnostics("input");
  return scanner.scan(input, lookup, diagnostics);
}

bool JsonSetup::parseSynlib() const {
  synlib::ParseOptions options;
  synlib::Diagnostics diagnostics("input");
  return driver->parse(input, options, diagnostics).accepted;
}

bool JsonSetup::parseBison(const std::vector<synlib::Token>& tokens) const {
  // The stream only borrows the tokens and starts at index 0 on each call, so one scan can serve
  // many parses.
  JsonTokenStream stream{tokens.data(), tokens.size(), 0, kindOf.data()};
  return parseJsonTokens(&stream);
}

}  // namespace bench
