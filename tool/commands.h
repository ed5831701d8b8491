// The commands of the synlib tool, callable in-process: each writes its
// results to `out`, its messages to `err`, and answers the exit status
// (0 success, 1 a user error such as a bad grammar, file or input).
#ifndef SYNLIB_TOOL_COMMANDS_H
#define SYNLIB_TOOL_COMMANDS_H

#include <istream>
#include <ostream>
#include <string>

namespace synlib {

struct CompileOptions {
  std::string grammar;
  std::string output;
  bool strict = false;
  bool report = false;
};
int runCompile(const CompileOptions& options, std::ostream& out, std::ostream& err);

enum class DumpFormat { kText, kJson, kDot };
int runDump(const std::string& file, DumpFormat format, std::ostream& out, std::ostream& err);

int runCheck(const std::string& file, const std::string& actions, std::ostream& out,
             std::ostream& err);

struct ParseCommandOptions {
  std::string grammar;
  std::string input;  // "" or "-": standard input
  std::string actions;
  bool tree = false;
  bool dot = false;
  bool json = false;  // the tree as JSON, with positions
};
int runParse(const ParseCommandOptions& options, std::istream& in, std::ostream& out,
             std::ostream& err);

struct TestOptions {
  std::string grammar;  // a grammar text or a compiled file
  std::string corpus;   // a corpus file, or a folder of *.corpus files
  bool update = false;
  bool coverage = false;
};
// Prints a diff for every case whose outcome differs from its expectation
// (with `update`, writes the outcomes instead), then "N passed, N failed";
// 0 only when every case passed.
int runTest(const TestOptions& options, std::ostream& out, std::ostream& err);

struct DiffOptions {
  std::string older;  // compiled grammar files (or grammar texts)
  std::string newer;
};
// Lists the symbols, rules, table cells, expansion names and scanner
// definitions added (+), removed (-) or changed (~), with a shortest input
// through each such cell. 0 when nothing a parser would notice changed, 1
// otherwise, 2 when a file can't be loaded.
int runDiff(const DiffOptions& options, std::ostream& out, std::ostream& err);

struct DiagramOptions {
  std::string grammar;  // a grammar text or a compiled file
  std::string output;   // the HTML page to write
};
// Writes a self-contained HTML page with a railroad diagram per production,
// the constructs of LL(1) conflicts marked.
int runDiagram(const DiagramOptions& options, std::ostream& err);

int runVersion(std::ostream& out, std::ostream& err);

}  // namespace synlib

#endif
