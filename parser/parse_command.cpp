// synlib parse: an input parsed with a compiled grammar file, its tree
// and the expansion functions' output written as the tool prints them.
#include <synlib/parser.h>

#include <istream>
#include <memory>
#include <new>
#include <stdexcept>

#include "analysis.h"
#include "file_reading.h"
#include "pair_loading.h"
#include "parser_driver.h"
#include "scanner.h"
#include "tree_json.h"

namespace synlib {

namespace {

// parse --json, through the parser library's public interface: the checks
// before it are runParse's, so that both fail alike.
int parseToJson(const ParseCommandOptions& options, const std::string& name, std::string_view input,
                DllDesc* library, std::ostream& out, std::ostream& err) {
  std::string error;
  std::shared_ptr<const synlib::Parser> parser = synlib::Parser::loadFile(options.grammar, &error);
  if (parser == nullptr) {
    err << error << "\n";
    return 1;
  }
  synlib::Expansions expansions;
  expansions.setLibrary(library);
  expansions.setOutput([&out](const char* text) { out << text; });
  synlib::ParseRequest request;
  request.tree = true;
  request.inputName = name;
  if (library != nullptr) request.expansions = &expansions;
  synlib::ParseResult result = parser->parse(input, request);
  if (result.status == synlib::ParseStatus::kInputError) return fail(err, name, result.error);
  for (const synlib::ParseDiagnostic& d : result.diagnostics) {
    err << name;
    if (d.where.line > 0) err << ":" << d.where.line << ":" << d.where.column;
    err << ": " << d.message << "\n";
  }
  if (!result.accepted()) return 1;
  writeTreeJson(result.tree, input, out);
  return 0;
}

int runParse(const ParseCommandOptions& options, std::istream& in, std::ostream& out,
             std::ostream& err) {
  LoadedGrammar grammar;
  ScannerSpec spec;
  bool tokens = false;
  if (!loadCompiled(options.grammar, grammar, &spec, &tokens, err)) return 1;
  if (!tokens)
    return fail(err, options.grammar,
                "no scanner definitions (" + tokensPath(options.grammar) + ")");
  Scanner scanner;
  std::string why;
  if (!scanner.compile(spec, &why)) return fail(err, tokensPath(options.grammar), why);
  Analysis analysis = analyze(grammar.getModel());
  Diagnostics checks(options.grammar);
  if (!checkParseable(grammar, spec, analysis, checks)) {
    checks.print(err);
    return 1;
  }
  std::unique_ptr<DllDesc> library;
  if (!options.actions.empty()) {
    library = loadActions(options.actions, err);
    if (library == nullptr) return 1;
    std::size_t resolved = 0;
    auto missing = resolveExpansions(grammar, library.get(), &resolved);
    for (const MissingExpansion& m : missing)
      err << options.grammar << ": missing expansion function " << m.name << " in "
          << options.actions << "\n";
    if (!missing.empty()) return 1;
  }
  std::string standardInput;
  // A file is mapped where it can be, and the parse gives back the memory
  // of what it has left behind (see InputFile).
  InputFile file;
  std::string name = options.input.empty() || options.input == "-" ? "-" : options.input;
  if (name == "-") {
    // In blocks, not a character at a time.
    char block[1 << 16];
    while (in.read(block, sizeof block) || in.gcount() > 0)
      standardInput.append(block, static_cast<std::size_t>(in.gcount()));
  } else if (!file.open(name, &why)) {
    return fail(err, name, why);
  }
  const std::string_view input = name == "-" ? std::string_view(standardInput) : file.bytes();
  if (options.json) return parseToJson(options, name, input, library.get(), out, err);
  ParseDriver driver(grammar, scanner);
  ParseOptions parseOptions;
  parseOptions.buildTree = options.tree || options.dot;
  parseOptions.keepTokens = parseOptions.buildTree;  // only the tree's output reads them
  parseOptions.actions = library.get();
  parseOptions.output = &out;
  parseOptions.releaseInput = [&file](std::size_t before) { file.release(before); };
  Diagnostics d(name);
  ParseOutcome outcome = driver.parse(input, parseOptions, d);
  d.sortByLocation();
  d.print(err);
  // The cached addresses point into the library, which goes first.
  grammar.clearFunctionPointers();
  if (!outcome.accepted) return 1;
  if (options.dot)
    writeTreeDot(outcome.tree, grammar.getModel(), outcome.tokens, input, out);
  else if (options.tree)
    writeTree(outcome.tree, grammar.getModel(), outcome.tokens, input, out);
  return 0;
}

}  // namespace

ToolStatus parseInput(const ParseCommandOptions& options, std::istream& in, std::ostream& out,
                      std::ostream& err) noexcept {
  try {
    // The loaded grammar's symbols are the core library's module-wide state.
    CoreLibraryLock lock;
    return static_cast<ToolStatus>(runParse(options, in, out, err));
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  return ToolStatus::kOutOfMemory;
}

}  // namespace synlib
