/*
 * Carries out the tool's compile, dump, check, parse and version commands. The commands that take
 * a compiled grammar load it through loadCompiled, which pairs it with its tokens file and reports
 * whether there was one; each command decides what a missing one means. Checking and parsing then
 * analyze the rules again and may load a library of expansion functions, whose addresses
 * resolveExpansions leaves in the loaded grammar. Those addresses are valid only while the library
 * is loaded, which sets the order of the last steps. Failures print a message and give status 1.
 */
#include "commands.h"

#include <synlib.h>
#include <synlib/parser.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>

#include "analysis.h"
#include "dump.h"
#include "ebnf.h"
#include "emit.h"
#include "file_reading.h"
#include "grammar_reader.h"
#include "library_file.h"
#include "library_module.h"
#include "loaded_grammar.h"
#include "parser_driver.h"
#include "report.h"
#include "scanner.h"
#include "tree_json.h"

namespace synlib {

namespace {

// Answers 1 so that a command can print and leave in one statement, `return fail(...)`. Helpers
// that answer a bool or a pointer ignore the result.
int fail(std::ostream& err, const std::string& file, const std::string& message) {
  err << file << ": " << message << "\n";
  return 1;
}

// Reads a whole file the tool was given, or says why not.
bool readFile(const std::string& path, std::string* text, std::ostream& err) {
  std::string why;
  if (readWholeFile(path, text, &why)) return true;
  fail(err, path, why);
  return false;
}

// Keywords aren't among the scanner's definitions, since it finds them by looking up whole words,
// so a keyword's own name serves as its sample.
std::string sampleOf(const Grammar& g, const Scanner& scanner, int terminal) {
  const GrammarSymbol& s = g.at(terminal);
  if (s.keyword) return s.name;
  return scanner.sample(terminal);
}

// Loads FILE and, when present, FILE.tokens, which must have been written
// with FILE's very bytes. `scanner` stays empty without the tokens file;
// `*tokensFound` tells which.
bool loadCompiled(const std::string& file, LoadedGrammar& grammar, ScannerSpec* scanner,
                  bool* tokensFound, std::ostream& err) {
  std::string error;
  if (!grammar.loadFile(file, &error)) {
    fail(err, file, error);
    return false;
  }
  std::string tokensFile = tokensPath(file);
  std::string text;
  bool missing = false;
  *tokensFound = readWholeFile(tokensFile, &text, &error, &missing);
  if (!*tokensFound) {
    // A missing tokens file isn't a failure here: runCheck only warns about it, runDump leaves the
    // definitions out and runParse refuses. A file that exists but can't be read is an error for
    // all of them.
    if (missing) return true;
    fail(err, tokensFile, error);
    return false;
  }
  Diagnostics d(tokensFile);
  d.setShownLimit(kShownMessages);
  bool ok = readTokensText(text, scanner, d);
  // Printed before `ok` is looked at, so that messages appear whether or not the file was
  // accepted.
  d.print(err);
  if (!ok) return false;
  std::string mismatch = describeTokensMismatch(grammar, *scanner, file, tokensFile);
  if (mismatch.empty()) return true;
  // The text already names the files concerned, so it goes out without fail's prefix.
  err << mismatch << "\n";
  return false;
}

// Loads the library of expansion functions at `path` once its file is
// checked; null after a message (with the system's reason) when it can't
// be. A name that names no file is left to the system's search.
std::unique_ptr<DllDesc> loadActions(const std::string& path, std::ostream& err) {
  std::string bytes, why;
  bool missing = false;
  // The file is examined as plain bytes first, because loading hands it to the system's loader.
  // Only a missing file goes on to the load unexamined; one that is there but unreadable stops
  // here.
  if (readWholeFile(path, &bytes, &why, &missing)) {
    std::string damage = describeLibraryDamage(bytes);
    if (!damage.empty()) {
      fail(err, path, "a damaged library: " + damage);
      return nullptr;
    }
  } else if (!missing) {
    fail(err, path, why);
    return nullptr;
  }
  // Swapping with an empty string gives the memory back at once, where clear() may keep it, so the
  // copy of the file isn't held while the library loads.
  std::string().swap(bytes);
  auto library = std::make_unique<DllDesc>(path.c_str(), true);
  if (library->isLoaded()) return library;
  std::string reason = describeLoadFailure();
  fail(err, path, "cannot load the library" + (reason.empty() ? std::string() : ": " + reason));
  return nullptr;
}

}  // namespace

int runCompile(const CompileOptions& options, std::ostream& out, std::ostream& err) {
  std::string text;
  if (!readFile(options.grammar, &text, err)) return 1;
  Diagnostics d(options.grammar);
  d.setShownLimit(kShownMessages);
  GrammarText grammar = readGrammarText(text, d);
  Analysis analysis;
  // The analysis needs a grammar that was read without errors; otherwise only the reader's
  // messages are printed.
  if (!d.hasErrors()) {
    analysis = analyze(grammar.grammar);
    Scanner scanner;
    std::string why;
    scanner.compile(grammar.scanner, &why);  // the reader has compiled it once already
    reportProblems(
        grammar.grammar, analysis, [&](int t) { return sampleOf(grammar.grammar, scanner, t); },
        options.strict, d, grammar.declared);
  }
  // The reader's messages come first and the analysis's after them; sorting puts both in the order
  // of the grammar text. No output file is written if any of them is an error.
  d.sortByLocation();
  d.print(err);
  if (d.hasErrors()) return 1;
  // The report goes out before the file is written, so it appears even when writing the output
  // fails.
  if (options.report) writeReport(grammar.grammar, analysis, out);
  std::string error;
  if (!emitGrammar(grammar.grammar, analysis, grammar.scanner, options.output, &error))
    return fail(err, options.output, error);
  return 0;
}

int runDump(const std::string& file, DumpFormat format, std::ostream& out, std::ostream& err) {
  LoadedGrammar grammar;
  ScannerSpec scanner;
  bool tokens = false;
  if (!loadCompiled(file, grammar, &scanner, &tokens, err)) return 1;
  switch (format) {
    case DumpFormat::kText:
      // A null scanner tells the writer that there were no definitions, which an empty ScannerSpec
      // couldn't distinguish from a tokens file that defines nothing.
      writeDumpText(grammar, tokens ? &scanner : nullptr, out);
      break;
    case DumpFormat::kJson:
      writeDumpJson(grammar, tokens ? &scanner : nullptr, out);
      break;
    case DumpFormat::kDot:
      writeDumpDot(grammar, out);
      break;
  }
  return 0;
}

namespace {

// A rule as the author wrote it: an alternative of a production, or of an
// option, repetition or group in it.
std::string ruleLabel(const EbnfView& view, int n, int k) {
  return "alternative " + std::to_string(k) + " of " + view.describe(n) + ": " +
         view.ruleText(n, k);
}

// Compares the loaded table with the one the rules call for; differences
// are warnings, since a hand-made file may resolve conflicts on purpose.
void compareTable(const LoadedGrammar& grammar, const Analysis& analysis, const std::string& file,
                  std::ostream& err) {
  const Grammar& g = grammar.getModel();
  EbnfView view(g);
  for (int n : g.nonTerminals()) {
    // Cells for the same terminal are joined in file order, so a table that spreads a terminal's
    // rules over several cells compares equal to one that keeps them in a single cell.
    std::map<int, std::vector<int>> loaded;
    for (const LoadedTableCell& c : grammar.getTableCells(n)) {
      std::vector<int>& rules = loaded[c.terminal];
      rules.insert(rules.end(), c.rules.begin(), c.rules.end());
    }
    std::map<int, std::vector<int>> expected;
    auto found = analysis.table.find(n);
    // A non-terminal without an entry leaves `expected` empty, and each of its loaded cells is
    // then reported by the last loop.
    if (found != analysis.table.end())
      for (const TableCell& c : found->second) expected[c.terminal] = c.rules;
    for (const auto& [t, rules] : expected) {
      auto l = loaded.find(t);
      if (l == loaded.end()) {
        // The rule lists are compared in order, so {1, 2} and {2, 1} count as different.
        err << file << ": warning: the table of " << view.describe(n) << " has no cell for "
            << displayName(g, t) << "\n";
      } else if (l->second != rules) {
        err << file << ": warning: the table cell of " << view.describe(n) << " for "
            << displayName(g, t) << " differs from what its rules call for\n";
      }
    }
    // The loop above went by the expected terminals; this one finds those that only the file has.
    // A terminal therefore gets at most one warning.
    for (const auto& [t, rules] : loaded)
      if (!expected.count(t))
        err << file << ": warning: the table of " << view.describe(n) << " has a cell for "
            << displayName(g, t) << " that its rules don't call for\n";
  }
}

}  // namespace

int runCheck(const std::string& file, const std::string& actions, std::ostream& out,
             std::ostream& err) {
  LoadedGrammar grammar;
  ScannerSpec scanner;
  bool tokens = false;
  if (!loadCompiled(file, grammar, &scanner, &tokens, err)) return 1;
  const Grammar& g = grammar.getModel();
  Analysis analysis = analyze(g);
  // Problems clear this flag instead of ending the command, so one run reports unparseable
  // grammars, bad patterns and missing functions together. A library that can't be loaded does end
  // it at once.
  bool ok = true;
  if (tokens) {
    Diagnostics d(file);
    ok = checkParseable(grammar, scanner, analysis, d);
    Scanner compiled;
    std::string why;
    if (!compiled.compile(scanner, &why)) {
      d.error({}, tokensPath(file) + ": " + why);
      ok = false;
    }
    d.print(err);
  } else {
    err << file << ": warning: no scanner definitions (" << tokensPath(file)
        << "); the file can't be parsed with\n";
  }
  // Differences in the table are warnings only and leave `ok` as it is.
  if (g.start != 0) compareTable(grammar, analysis, file, err);
  std::size_t resolved = 0;
  if (!actions.empty()) {
    std::unique_ptr<DllDesc> library = loadActions(actions, err);
    if (library == nullptr) return 1;
    for (const MissingExpansion& m : resolveExpansions(grammar, library.get(), &resolved)) {
      err << file << ": missing expansion function " << m.name << " (element " << m.position
          << " of " << ruleLabel(EbnfView(g), m.nonTerminal, m.rule) << ")\n";
      ok = false;
    }
    // Leave no address cached from a library that is about to be unloaded.
    grammar.clearFunctionPointers();
  }
  if (!ok) return 1;
  std::size_t rules = 0, keywords = 0, ambiguous = 0, cells = 0;
  for (int n : g.nonTerminals()) {
    rules += g.at(n).rules.size();
    for (const LoadedTableCell& c : grammar.getTableCells(n)) {
      // Counts the cells as the file holds them, before any joining by terminal as compareTable
      // does.
      ++cells;
      if (c.ambiguous) ++ambiguous;
    }
  }
  for (int t : g.terminals()) keywords += g.at(t).keyword ? 1 : 0;
  out << file << ": ok: " << g.terminals().size() << " terminals (" << keywords << " keywords), "
      << g.nonTerminals().size() << " non-terminals, " << rules << " rules, " << cells
      << " table cells (" << ambiguous << " ambiguous)";
  if (!actions.empty()) out << ", " << resolved << " expansion functions resolved";
  out << "\n";
  return 0;
}

namespace {

// parse --json, through the parser library's public interface: the checks
// before it are runParse's, so that both fail alike.
int parseToJson(const ParseCommandOptions& options, const std::string& name,
                const std::string& input, DllDesc* library, std::ostream& out, std::ostream& err) {
  std::string error;
  // The parser reads the grammar file again for itself; the grammar that runParse loaded isn't
  // passed in.
  std::shared_ptr<const synlib::Parser> parser = synlib::Parser::loadFile(options.grammar, &error);
  if (parser == nullptr) {
    err << error << "\n";
    return 1;
  }
  synlib::Expansions expansions;
  expansions.setLibrary(library);
  // Text from the expansion functions goes to the same stream as the JSON and comes before it,
  // since the tree is written only after the parse returns.
  expansions.setOutput([&out](const char* text) { out << text; });
  synlib::ParseRequest request;
  request.tree = true;
  request.inputName = name;
  if (library != nullptr) request.expansions = &expansions;
  synlib::ParseResult result = parser->parse(input, request);
  // An input error carries its text in `error`, so it is handled before the diagnostics are
  // listed.
  if (result.status == synlib::ParseStatus::kInputError) return fail(err, name, result.error);
  for (const synlib::ParseDiagnostic& d : result.diagnostics) {
    err << name;
    // A line of 0 means the message has no position: "name: message" instead of "name:3:5:
    // message".
    if (d.where.line > 0) err << ":" << d.where.line << ":" << d.where.column;
    err << ": " << d.message << "\n";
  }
  if (!result.accepted()) return 1;
  writeTreeJson(result.tree, input, out);
  return 0;
}

}  // namespace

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
    // All missing functions are listed before the command stops, and no input has been read yet.
    if (!missing.empty()) return 1;
  }
  std::string input;
  // An empty name and "-" both mean standard input, and messages then give "-" as the file.
  std::string name = options.input.empty() || options.input == "-" ? "-" : options.input;
  if (name == "-") {
    // In blocks, not a character at a time.
    char block[1 << 16];
    // A short last block makes read() fail although it delivered bytes, so gcount() has to be
    // asked as well. For 70000 bytes, the first read gives 65536, the second fails with 4464 still
    // to append, and the third gives 0 and ends the loop.
    while (in.read(block, sizeof block) || in.gcount() > 0)
      input.append(block, static_cast<std::size_t>(in.gcount()));
  } else if (!readFile(name, &input, err)) {
    return 1;
  }
  if (options.json) return parseToJson(options, name, input, library.get(), out, err);
  ParseDriver driver(grammar, scanner);
  ParseOptions parseOptions;
  // The tree and its tokens cost far more memory than the parse itself, so a plain
  // accept-or-reject run builds neither and can handle much larger inputs.
  parseOptions.buildTree = options.tree || options.dot;
  parseOptions.keepTokens = parseOptions.buildTree;  // only the tree's output reads them
  parseOptions.actions = library.get();
  parseOptions.output = &out;
  Diagnostics d(name);
  ParseOutcome outcome = driver.parse(input, parseOptions, d);
  d.sortByLocation();
  d.print(err);
  // The cached addresses point into the library, which goes first.
  grammar.clearFunctionPointers();
  if (!outcome.accepted) return 1;
  // With both options set, the dot output wins and the plain tree isn't written.
  if (options.dot)
    writeTreeDot(outcome.tree, grammar.getModel(), outcome.tokens, input, out);
  else if (options.tree)
    writeTree(outcome.tree, grammar.getModel(), outcome.tokens, input, out);
  return 0;
}

int runVersion(std::ostream& out, std::ostream& err) {
  std::string path = findLibraryFile();
  if (path.empty()) return fail(err, "synlib", "cannot find the library's file");
  DllDesc library(path.c_str(), true);
  void* function = library.isLoaded() ? library.library->getMethod("DllGetVersion", true) : nullptr;
  if (function == nullptr) return fail(err, path, "the library exports no DllGetVersion");
  SynlibVersionInfo info = {};
  // By the convention of DllGetVersion, the caller states the structure's size before the call, so
  // that the function knows which fields it may fill. A result of 0 means success.
  info.cbSize = sizeof info;
  if (reinterpret_cast<SynlibGetVersionProc>(function)(&info) != 0)
    return fail(err, path, "DllGetVersion failed");
  out << "synlib " << info.dwMajorVersion << "." << info.dwMinorVersion << "." << info.dwBuildNumber
      << "." << info.dwPlatformID << "\n";
  std::string image;
  if (!readFile(path, &image, err)) return 1;
  // "@(#)" is the mark that the Unix `what` command looks for in binaries. It is searched for in
  // the file's bytes, not in the loaded library.
  std::size_t at = image.find("@(#)");
  if (at == std::string::npos) return fail(err, path, "the library holds no identification text");
  // The text runs to the first NUL or newline, or to 200 bytes counted from the mark, which is
  // printed along with it.
  std::size_t end = at;
  while (end < image.size() && image[end] != '\0' && image[end] != '\n' && end - at < 200) ++end;
  out << image.substr(at, end - at) << "\n";
  out << "library: " << path << "\n";
  return 0;
}

}  // namespace synlib
