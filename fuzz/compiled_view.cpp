// Fuzz target: what the tool shows of a compiled grammar file, over
// arbitrary images (a compiled file may be hand-made, or damaged): the
// analysis, the problem report, the dump as text, JSON and Graphviz, the
// grammar as written (helpers folded back into their brackets, each
// non-terminal and rule named as messages name them), the railroad page
// and its graph.
//
// Checks: an image the loader refuses says why; for one it accepts, every
// helper is named by what it stands for and each rule written; the tree
// of a production holds each rule and element of the grammar at most once
// (a helper is folded at one use only); nothing of the private heap stays
// behind.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "analysis.h"
#include "dump.h"
#include "ebnf.h"
#include "loaded_grammar.h"
#include "railroad.h"
#include "report.h"
#include "support/check.h"

using namespace synlib;

namespace {

std::size_t nodesOf(const EbnfNode& node) {
  std::size_t count = 0;
  std::vector<const EbnfNode*> todo{&node};
  while (!todo.empty()) {
    const EbnfNode* n = todo.back();
    todo.pop_back();
    ++count;
    for (const EbnfNode& item : n->items) todo.push_back(&item);
  }
  return count;
}

void inspect(const LoadedGrammar& grammar) {
  const Grammar& g = grammar.getModel();
  const Analysis analysis = analyze(g);
  Diagnostics problems("fuzz.syn");
  reportProblems(
      g, analysis, [](int) { return std::string("t"); }, false, problems);
  std::ostringstream out;
  problems.print(out);
  writeReport(g, analysis, out);
  writeDumpText(grammar, nullptr, out);
  writeDumpJson(grammar, nullptr, out);
  writeDumpDot(grammar, out);

  std::size_t parts = 1;  // the root, a sequence per rule, a node per element
  const std::vector<int> nonTerminals = g.nonTerminals();
  for (int n : nonTerminals)
    for (const Rule& r : g.at(n).rules) parts += 1 + r.elements.size();
  EbnfView view(g);
  for (int n : nonTerminals) {
    // A helper by what it stands for; a production by its name, which a
    // damaged file may leave empty.
    const std::string name = view.describe(n);
    FUZZ_CHECK(view.kindOf(n) == HelperKind::kNone ? name == displayName(g, n)
                                                   : name.rfind("the ", 0) == 0);
    const std::size_t rules = g.at(n).rules.size();
    for (std::size_t k = 1; k <= rules; ++k)
      FUZZ_CHECK(!view.ruleText(n, static_cast<int>(k)).empty());
    const EbnfNode production = view.production(n);
    // Each rule and element at most once: a helper folds at one use only.
    FUZZ_CHECK(nodesOf(production) <= parts);
    view.text(production);
  }

  std::vector<MarkedCell> cells;
  for (const Conflict& c : analysis.conflicts)
    cells.push_back(MarkedCell{c.nonTerminal, c.terminal, conflictKindName(c.kind)});
  writeDiagramPage(g, cells, "fuzz", out);
  writeStructureDot(g, cells, out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  HeapLeakGuard leaks;
  {
    LoadedGrammar grammar;
    std::string error;
    if (grammar.loadImage(data, size, &error))
      inspect(grammar);
    else
      FUZZ_CHECK(!error.empty());
  }
  leaks.verify();
  return 0;
}
