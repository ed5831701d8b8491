// synlib compile, dump and check: a grammar text compiled to a compiled
// file, and a compiled file described and checked.
#include <synlib.h>

#include <filesystem>
#include <map>
#include <system_error>
#include <vector>

#include "analysis.h"
#include "commands.h"
#include "dump.h"
#include "ebnf.h"
#include "emit.h"
#include "grammar_reader.h"
#include "pair_loading.h"
#include "parser_driver.h"
#include "report.h"

namespace synlib {

// Returns 1 at the first step that fails and 0 once the files are written. emitGrammar comes last,
// so a grammar with errors leaves the output files as they were.
int runCompile(const CompileOptions& options, std::ostream& out, std::ostream& err) {
  std::string text;
  if (!readFile(options.grammar, &text, err)) return 1;
  // Neither file written may be the grammar text (by any path to it): the
  // text would be lost to a compiled file.
  for (const std::string& written : {options.output, tokensPath(options.output)}) {
    // The overload with an error code doesn't throw. On a first compile the output doesn't exist
    // yet: equivalent then returns false and the compile goes on, which is why `error` itself is
    // not looked at.
    std::error_code error;
    if (std::filesystem::equivalent(options.grammar, written, error))
      return fail(err, written, "is the grammar text " + options.grammar + ", which would be lost");
  }
  Diagnostics d(options.grammar);
  d.setShownLimit(kShownMessages);
  AnalysedGrammar compiled = compileGrammarText(text, options.strict, d);
  // Printed before the test for errors, so that warnings are shown for a grammar that compiles as
  // well.
  d.print(err);
  if (d.hasErrors()) return 1;
  const GrammarText& grammar = compiled.text;
  const Analysis& analysis = compiled.analysis;
  // The report is written before the files, so it appears even when emitGrammar then fails.
  if (options.report) writeReport(grammar.grammar, analysis, out);
  std::string error;
  if (!emitGrammar(grammar.grammar, analysis, grammar.scanner, options.output, &error))
    return fail(err, options.output, error);
  return 0;
}

// `tokens` tells whether scanner definitions were loaded along with the grammar. Without them the
// text and JSON writers get a null pointer, not an empty ScannerSpec, and so can tell "none" from
// "nothing in it".
int runDump(const std::string& file, DumpFormat format, std::ostream& out, std::ostream& err) {
  LoadedGrammar grammar;
  ScannerSpec scanner;
  bool tokens = false;
  if (!loadCompiled(file, grammar, &scanner, &tokens, err)) return 1;
  switch (format) {
    case DumpFormat::kText:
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
    std::map<int, std::vector<int>> loaded;
    for (const LoadedTableCell& c : grammar.getTableCells(n)) {
      // Cells for the same terminal are joined in the order they come. Cells {5: 1} and {5: 2}
      // become 5: {1, 2}, which equals an expected cell {1, 2}; the comparison below depends on
      // order, so {2, 1} would be reported as different.
      std::vector<int>& rules = loaded[c.terminal];
      rules.insert(rules.end(), c.rules.begin(), c.rules.end());
    }
    std::map<int, std::vector<int>> expected;
    // A non-terminal without an entry in the analysis leaves `expected` empty, and then every
    // loaded cell is reported by the last loop.
    auto found = analysis.table.find(n);
    if (found != analysis.table.end())
      for (const TableCell& c : found->second) expected[c.terminal] = c.rules;
    // This pass finds missing and differing cells; cells that are only in the loaded table need
    // the second pass below.
    for (const auto& [t, rules] : expected) {
      auto l = loaded.find(t);
      if (l == loaded.end()) {
        err << file << ": warning: the table of " << view.describe(n) << " has no cell for "
            << displayName(g, t) << "\n";
      } else if (l->second != rules) {
        err << file << ": warning: the table cell of " << view.describe(n) << " for "
            << displayName(g, t) << " differs from what its rules call for\n";
      }
    }
    for (const auto& [t, rules] : loaded)
      if (!expected.count(t))
        err << file << ": warning: the table of " << view.describe(n) << " has a cell for "
            << displayName(g, t) << " that its rules don't call for\n";
  }
}

}  // namespace

// Goes on after most faults, so that one run shows them all, and keeps the result in `ok`. Only a
// file or an action library that can't be loaded ends it at once. Missing scanner definitions and
// table differences are warnings and leave `ok` alone.
int runCheck(const std::string& file, const std::string& actions, std::ostream& out,
             std::ostream& err) {
  LoadedGrammar grammar;
  ScannerSpec scanner;
  bool tokens = false;
  if (!loadCompiled(file, grammar, &scanner, &tokens, err)) return 1;
  const Grammar& g = grammar.getModel();
  Analysis analysis = analyze(g);
  bool ok = true;
  if (tokens) {
    Diagnostics d(file);
    ok = checkParseable(grammar, scanner, analysis, d);
    // Compiled even when checkParseable has already failed, so that faults in the scanner
    // definitions show up in the same run.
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
  // Start symbol 0 means that the grammar has none, and then there is no comparison.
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
  // The summary line below is printed only for a file that passed, after all messages have gone to
  // `err`.
  if (!ok) return 1;
  std::size_t rules = 0, keywords = 0, ambiguous = 0, cells = 0;
  for (int n : g.nonTerminals()) {
    rules += g.at(n).rules.size();
    for (const LoadedTableCell& c : grammar.getTableCells(n)) {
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

}  // namespace synlib
