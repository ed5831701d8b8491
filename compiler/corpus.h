// Corpus files: inputs of a grammar's language with what parsing each must
// give, in a form written and read by hand.
//
//   Text before the first case is free (a description); it is kept.
//   === precedence                 a case: its name after "=== "
//   1 + 2 * 3                      the input: every line up to "---",
//   ---                            each line ended by a newline
//   Calc                           what is expected: the tree as
//     Expr                         `synlib parse --tree` prints it, or
//     ...                          the messages, one a line:
//   === missing operand
//   1 + * 2
//   ---
//   error: 1:5: expected term, found "*"
//
//   === document                   a case whose input is a file: the one
//   <<< samples/document.json      line "<<< PATH" (relative to the corpus
//   ---                            file's folder) as its input
//
// A case runs to the next "=== " line or the end of the file; blank lines
// at the end of its expectation are not part of it. A case whose
// expectation is empty has none yet (`synlib test --update` writes it).
#ifndef SYNLIB_COMPILER_CORPUS_H
#define SYNLIB_COMPILER_CORPUS_H

#include <string>
#include <string_view>
#include <vector>

#include "diagnostics.h"

namespace synlib {

struct CorpusCase {
  std::string name;
  int line = 0;                       // of its "=== " header
  std::string input;                  // the lines up to "---", each with its newline
  std::string inputFile;              // the PATH of "<<< PATH", or "" (then `input` is the text)
  std::vector<std::string> expected;  // the expectation's lines
};

struct CorpusFile {
  std::string path;
  std::string preamble;  // the text before the first case, as it stands
  std::vector<CorpusCase> cases;
};

// Reads a corpus text. Malformed cases (no "---" line, no name) are
// reported with their line in `diagnostics` and left out.
CorpusFile readCorpus(std::string_view text, Diagnostics& diagnostics);
// The text of `corpus`, as readCorpus reads it back: cases separated by
// one blank line.
std::string writeCorpus(const CorpusFile& corpus);

// The lines of `text` (a last line without a newline counts).
std::vector<std::string> splitLines(std::string_view text);

// A line diff of `expected` against `actual`: every line with ' ', '-'
// (only expected) or '+' (only actual) before it; runs of more than
// `context` unchanged lines between changes shown as one "..." line.
std::vector<std::string> diffLines(const std::vector<std::string>& expected,
                                   const std::vector<std::string>& actual, std::size_t context = 3);

}  // namespace synlib

#endif
