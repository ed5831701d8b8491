// The grammar author's tools behind compiler.h, callable in-process by the
// tests: each writes its results to `out`, its messages to `err`, and
// answers the synlib tool's exit status (0 success, 1 a fault in a grammar,
// a file or an input; runDiff 2 when a grammar can't be loaded). They may
// throw std::bad_alloc; the public functions turn that into a status.
#ifndef SYNLIB_COMPILER_COMMANDS_H
#define SYNLIB_COMPILER_COMMANDS_H

#include <synlib/compiler.h>

#include <ostream>
#include <string>

namespace synlib {

int runCompile(const CompileOptions& options, std::ostream& out, std::ostream& err);
int runDump(const std::string& file, DumpFormat format, std::ostream& out, std::ostream& err);
int runCheck(const std::string& file, const std::string& actions, std::ostream& out,
             std::ostream& err);
int runTest(const TestOptions& options, std::ostream& out, std::ostream& err);
int runDiff(const DiffOptions& options, std::ostream& out, std::ostream& err);
int runDiagram(const DiagramOptions& options, std::ostream& err);

}  // namespace synlib

#endif
