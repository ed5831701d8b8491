// The compiler's report of a grammar's problems and sets.
#ifndef SYNLIB_COMPILER_REPORT_H
#define SYNLIB_COMPILER_REPORT_H

#include <functional>
#include <ostream>
#include <string>
#include <string_view>

#include "analysis.h"
#include "diagnostics.h"
#include "grammar.h"
#include "grammar_reader.h"

namespace synlib {

// How a terminal is written in an example input (a literal's text, a
// keyword, a sample of a token class); "" for the end of the input.
using SampleText = std::function<std::string(int terminal)>;

// Adds the grammar's problems to `diagnostics`: left recursion and
// unproductive non-terminals (errors), unreachable non-terminals
// (warnings), and every conflict with its rules, kind and shortest input
// (warnings, or errors when `strict`). Conflicts that `declared` names, or
// all of them when it gives their number and that number is right, are
// not reported; a wrong number, or a named conflict that the grammar lacks,
// is an error. Helpers are named by the construct they stand for.
void reportProblems(const Grammar& grammar, const Analysis& analysis, const SampleText& sample,
                    bool strict, Diagnostics& diagnostics, const DeclaredConflicts& declared = {});

// A grammar text read and analysed, as the compiler writes it out.
struct AnalysedGrammar {
  GrammarText text;
  Analysis analysis;  // empty when the text has errors
};

// Reads `text` and, when it has no error, analyses it and reports its
// problems (reportProblems), every message in `diagnostics`, sorted by
// position. Usable only when `diagnostics` has no error then.
AnalysedGrammar compileGrammarText(std::string_view text, bool strict, Diagnostics& diagnostics);

// Writes the FIRST and FOLLOW sets and the parse table as text.
void writeReport(const Grammar& grammar, const Analysis& analysis, std::ostream& out);

}  // namespace synlib

#endif
