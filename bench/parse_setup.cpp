/*
 * Builds everything the parse runs share and supplies their input. The constructor compiles a
 * language's grammar into a temporary folder, loads it back, and derives from it the scanner, the
 * driver, the dense table and the maps between terminal numbers and peer kinds; then it generates
 * the input and counts its tokens. The first step that fails leaves its message in `error` and
 * ends the set-up, so the const run methods may be called only while `error` is empty. They keep
 * no position between calls, so a run can be repeated on the same input.
 */
#include "parse_setup.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <sstream>

#include "commands.h"
#include "diagnostics.h"
#include "emit.h"
#include "json/json_peer.h"
#include "pascal/pascal_peer.h"
#include "synlib.h"
#include "synlib_lexer.h"

#ifndef BENCH_EXAMPLES
#error "BENCH_EXAMPLES names the examples folder"
#endif

namespace bench {

namespace {

// A file that can't be opened gives an empty string, not an error.
std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

const ParseLanguage& jsonLanguage() {
  // A function-local static is built on the first call, so it is ready even when a benchmark
  // registers itself during static initialisation. It lives to the end of the program, which the
  // references and pointers kept to it rely on.
  static const ParseLanguage language{"json",     BENCH_EXAMPLES "/json/json.grammar",
                                      makeJson,   kJsonTerminalNames,
                                      kJsonKinds, jsonPeers};
  return language;
}

const ParseLanguage& pascalLanguage() {
  static const ParseLanguage language{"pascal",   BENCH_EXAMPLES "/pascal/pascal.grammar",
                                      makePascal, kPascalTerminalNames,
                                      kPasKinds,  pascalPeers};
  return language;
}

// The match is exact and case-sensitive. The result points at a static object, so the caller must
// not delete it.
const ParseLanguage* findLanguage(const std::string& name) {
  if (name == jsonLanguage().name) return &jsonLanguage();
  if (name == pascalLanguage().name) return &pascalLanguage();
  return nullptr;
}

std::string makeJson(std::size_t bytes) {
  // The fixed seed repeats the same random sequence on every run, so timings of different runs are
  // over the same text.
  std::mt19937 random(7);
  auto below = [&](unsigned bound) { return static_cast<unsigned>(random() % bound); };
  static const char* const kWords[] = {"alpha", "beta", "gamma", "delta", "epsilon",
                                       "zeta",  "eta",  "theta", "iota",  "kappa"};
  auto word = [&]() { return std::string(kWords[below(10)]); };
  std::string out = "[\n";
  // The size is tested only before a record, so the text overshoots `bytes` by up to one record
  // and the closing bracket. A target of 2 or less gives an empty array.
  for (unsigned id = 0; out.size() < bytes; ++id) {
    if (id > 0) out += ",\n";
    out += "  {\"id\": " + std::to_string(id);
    out += ", \"name\": \"" + word() + " " + word() + (below(4) == 0 ? "\\n\\u00e9" : "") + "\"";
    // Six characters always reach past the decimal point: 12345 gives 123.450000, cut to 123.45,
    // and 5 gives 0.050000, cut to 0.0500.
    out += ", \"score\": " + std::to_string(below(100000) / 100.0).substr(0, 6);
    out += ", \"ratio\": -" + std::to_string(below(9) + 1) + ".5e-" + std::to_string(below(9));
    out += ", \"active\": ";
    out += below(2) == 0 ? "true" : "false";
    out += ", \"parent\": null";
    out += ", \"tags\": [";
    // `n` is drawn once, from 0 to 4, so some tag arrays are empty.
    for (unsigned t = 0, n = below(5); t < n; ++t) out += (t ? ", \"" : "\"") + word() + "\"";
    out += "], \"point\": {\"x\": " + std::to_string(below(1000)) +
           ", \"y\": " + std::to_string(below(1000)) + ", \"labels\": {}}";
    out += ", \"matrix\": [[" + std::to_string(below(10)) + ", " + std::to_string(below(10)) +
           "], [], [" + std::to_string(below(10)) + "]]}";
  }
  out += "\n]\n";
  return out;
}

std::string makePascal(std::size_t bytes) {
  std::mt19937 random(11);
  auto below = [&](unsigned bound) { return static_cast<unsigned>(random() % bound); };
  static const char* const kNames[] = {"count", "total", "i", "n", "limit", "step", "x", "y"};
  auto name = [&]() { return std::string(kNames[below(8)]); };
  auto number = [&]() { return std::to_string(below(1000)); };
  // An expression of about `depth` levels.
  std::function<std::string(int)> expr = [&](int depth) -> std::string {
    // At depth 0 only the three leaves can be drawn, which ends the recursion.
    switch (depth <= 0 ? below(3) : below(7)) {
      case 0:
        return name();
      case 1:
        return number();
      case 2:
        return below(2) ? "true" : "false";
      case 3:
        return expr(depth - 1) + " + " + expr(depth - 1);
      case 4:
        // The operands get no parentheses, so a sum inside a product regroups by the grammar's
        // precedence; only the text matters here, not its value.
        return expr(depth - 1) + (below(2) ? " * " : " div ") + expr(depth - 1);
      case 5:
        return "(" + expr(depth - 1) + (below(2) ? " - " : " mod ") + expr(depth - 1) + ")";
      default:
        return "not " + expr(depth - 1) + " and " + expr(depth - 1);
    }
  };
  static const char* const kRelations[] = {" = ", " <> ", " < ", " <= ", " > ", " >= "};
  auto cond = [&]() { return expr(1) + kRelations[below(6)] + expr(1); };
  std::function<std::string(int, const std::string&)> statements = [&](int depth,
                                                                       const std::string& indent) {
    std::string out;
    // Two to four statements, with the semicolon between them and none after the last.
    for (unsigned s = 0, n = 2 + below(3); s < n; ++s) {
      if (s > 0) out += ";\n";
      out += indent;
      // Depth 0 leaves only the three simple statements, so blocks nest no deeper than the depth
      // first passed in.
      switch (depth <= 0 ? below(3) : below(6)) {
        case 0:
          out += name() + " := " + expr(2);
          break;
        case 1:
          // The doubled quote is Pascal's way to write one quote inside a string.
          out += "writeln(" + expr(1) + ", 'value of it''s " + name() + "')";
          break;
        case 2:
          out += "call" + std::to_string(below(8)) + (below(2) ? "" : "(" + expr(1) + ")");
          break;
        case 3:
          out += "if " + cond() + " then\n" + statements(depth - 1, indent + "  ") + "\n" + indent +
                 (below(2) ? "else\n" + statements(depth - 1, indent + "  ") + "\n" + indent : "") +
                 "end";
          break;
        case 4:
          out += "while " + cond() + " do\n" + statements(depth - 1, indent + "  ") + "\n" +
                 indent + "end";
          break;
        default:
          out +=
              "begin { a block }\n" + statements(depth - 1, indent + "  ") + "\n" + indent + "end";
          break;
      }
    }
    return out;
  };
  std::string out = "program Bench;\nvar count, total, i, n: integer;\n    done: boolean;\n\n";
  // Adding 200 on the left, instead of subtracting it from `bytes`, keeps a small target from
  // wrapping round; below that size the program has no procedures. A procedure can be longer than
  // 200 bytes, so the final size is approximate.
  for (unsigned id = 0; out.size() + 200 < bytes; ++id) {
    out += "procedure call" + std::to_string(id) + ";\n";
    out += "var limit, step, x, y: integer; found: boolean;\n";
    out += "(* procedure " + std::to_string(id) + " *)\n";
    out += "begin\n" + statements(2, "  ") + "\nend;\n\n";
  }
  out += "begin\n  count := 0;\n  while count < 10 do count := count + 1 end\nend.\n";
  return out;
}

ParseSetup::ParseSetup(const ParseLanguage& language, std::size_t inputBytes) : language(language) {
  // A writable array, because mkdtemp replaces the X's in place.
  char folder[] = "/tmp/synlib-bench-parse-XXXXXX";
  if (mkdtemp(folder) == nullptr) {
    error = "no temporary folder";
    return;
  }
  std::string compiled = std::string(folder) + "/grammar.bin";
  synlib::CompileOptions options;
  options.grammar = language.grammar;
  options.output = compiled;
  std::ostringstream out, err;
  if (synlib::runCompile(options, out, err) != 0) {
    error = "synlib compile failed: " + err.str();
    return;
  }
  std::string tokensFile = synlib::tokensPath(compiled);
  // Both results are kept and tested only after the clean-up, so a failed load still removes the
  // files.
  bool loaded = grammar.loadFile(compiled, &error);
  synlib::Diagnostics diagnostics(tokensFile);
  bool read = synlib::readTokensText(readText(tokensFile), &spec, diagnostics);
  std::remove(compiled.c_str());
  std::remove(tokensFile.c_str());
  // rmdir removes only an empty folder, so the two files have to go first.
  rmdir(folder);
  if (!loaded) return;
  if (!read || !scanner.compile(spec, &error)) {
    // Failures of readTokensText go to `diagnostics`, not to `error`, and this message covers
    // them.
    if (error.empty()) error = "the scanner definitions don't read";
    return;
  }
  driver = std::make_unique<synlib::ParseDriver>(grammar, scanner);

  // The synlib terminal of each peer kind, found by name.
  std::vector<int> terminalOf(static_cast<std::size_t>(language.kinds), 0);
  // Kinds with a null name have no terminal and stay 0. Terminal numbers start at 1, so 0 can also
  // mean "not found", which ends the set-up below.
  for (int kind = 0; kind < language.kinds; ++kind) {
    const char* wanted = language.terminalNames[kind];
    if (wanted == nullptr) continue;
    for (int number = 1; number < kFirstNonTerminal && terminalOf[kind] == 0; ++number) {
      Symbol* symbol = grammar.getSymbol(number);
      if (symbol != nullptr && std::strcmp(symbol->getName(), wanted) == 0)
        terminalOf[static_cast<std::size_t>(kind)] = number;
    }
    if (terminalOf[static_cast<std::size_t>(kind)] == 0) {
      error = std::string("the grammar has no terminal ") + wanted;
      return;
    }
  }
  if (!dense.build(grammar, spec.endTerminal, spec.emptyTerminal, terminalOf, &error)) return;
  keywordIndex = std::make_unique<synlib::KeywordIndex>(grammar);
  // Numbers that match no kind keep the last one, the unknown text's.
  kindOf.assign(kFirstNonTerminal, language.kinds - 1);
  // Inverts terminalOf: if terminalOf[3] is 7, kindOf[7] becomes 3.
  for (int kind = 0; kind < language.kinds; ++kind)
    if (terminalOf[static_cast<std::size_t>(kind)] != 0)
      kindOf[static_cast<std::size_t>(terminalOf[static_cast<std::size_t>(kind)])] = kind;
  input = language.makeInput(inputBytes);
  flexBuffer = input;
  // flex scans a buffer in place only if it ends in two NUL bytes; the peers are still given
  // input.size(), without them.
  flexBuffer.append(2, '\0');
  // Comes last because scan() needs the input, the compiled scanner and the loaded keywords.
  tokenCount = scan().size();
}

std::vector<synlib::Token> ParseSetup::scan() const {
  KeywordTable* keywords = grammar.getKeywords();
  auto lookup = [keywords](std::string_view word) {
    char name[kNameMax + 1];
    // The word is not NUL-terminated, so it is copied for find(). This test must precede the copy:
    // a word of kNameMax characters just fits with its NUL, and a longer one is reported as no
    // keyword (0).
    if (word.size() > static_cast<std::size_t>(kNameMax)) return 0;
    std::memcpy(name, word.data(), word.size());
    name[word.size()] = '\0';
    TerminalSymbol* t = keywords->find(name);
    return t != nullptr ? static_cast<int>(t->getNumber()) : 0;
  };
  synlib::Diagnostics diagnostics("input");
  return scanner.scan(input, lookup, diagnostics);
}

bool ParseSetup::parseBisonSynlib(std::size_t* tokens) const {
  SynlibLexer lexer(scanner, *keywordIndex, kindOf, input);
  const bool accepted = peers().bisonSynlib(lexer);
  // Written even when the parse fails, and read after it, since the lexer counts as the parser
  // pulls tokens.
  if (tokens != nullptr) *tokens = lexer.tokenCount();
  return accepted && lexer.errorCount() == 0;
}

std::size_t ParseSetup::scanSynlibLexer() const {
  SynlibLexer lexer(scanner, *keywordIndex, kindOf, input);
  // Starts at 1 for the end token, on which next() returns 0 and the loop stops uncounted: three
  // tokens and the end give 4, comparable with tokenCount.
  std::size_t tokens = 1;
  while (lexer.next() != 0) ++tokens;
  return tokens;
}

bool ParseSetup::parseSynlib() const {
  synlib::ParseOptions options;
  options.keepTokens = false;  // as `synlib parse` without a tree
  synlib::Diagnostics diagnostics("input");
  return driver->parse(input, options, diagnostics).accepted;
}

}  // namespace bench
