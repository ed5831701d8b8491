// synlib diagram: a grammar's railroad diagrams as one HTML page.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "commands.h"
#include "railroad.h"
#include "workbench.h"

namespace synlib {

int runDiagram(const DiagramOptions& options, std::ostream& err) {
  // The page must not replace the grammar (or its scanner definitions).
  for (const std::string& file : {options.grammar, tokensPath(options.grammar)}) {
    std::error_code error;
    // Compares the files themselves, so another spelling of the path or a link to the grammar is
    // caught. The overload with an error code reports failure without throwing, and an output that
    // does not exist yet passes.
    if (std::filesystem::equivalent(file, options.output, error)) {
      err << options.output << ": is the grammar's file " << file << ", which would be lost\n";
      return 1;
    }
  }
  std::unique_ptr<Workbench> w = loadWorkbench(options.grammar, err);
  if (!w) return 1;
  std::vector<MarkedCell> cells;
  for (const Conflict& c : w->analysis.conflicts)
    cells.push_back(MarkedCell{c.nonTerminal, c.terminal, conflictKindName(c.kind)});
  // The page is completed in memory before the output is opened, because opening truncates it.
  std::ostringstream page;
  writeDiagramPage(w->model(), cells,
                   "Grammar " + std::filesystem::path(options.grammar).filename().string(), page);
  std::ofstream out(options.output, std::ios::binary | std::ios::trunc);
  out << page.str();
  // Closed before the test so that a failure to flush the last bytes is noticed too.
  out.close();
  if (!out) {
    err << options.output << ": cannot write the file\n";
    return 1;
  }
  return 0;
}

}  // namespace synlib
