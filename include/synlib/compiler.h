/// @file
/// The grammar compiler (library synlib_compiler, CMake target
/// synlib::compiler): read a grammar text, analyse it (conflicts, left
/// recursion, unreachable and unproductive symbols) and write the compiled
/// grammar and its scanner definitions, to files or to bytes in memory for
/// synlib::Parser::loadBytes; and the grammar author's tools over files
/// (dump, check, corpus tests, diff, railroad diagrams).
///
/// Conventions as in parser.h: nothing throws across this interface and
/// nothing prints by itself; the messages come back as text, or go to the
/// stream that the caller hands a tool. The compiler uses the
/// core library's builder, one build at a time in a process (it holds
/// CoreLibraryLock); results may be used from any thread.
#ifndef SYNLIB_COMPILER_H
#define SYNLIB_COMPILER_H

#include <cstddef>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>

#include "compiler_export.h"
#include "parser.h"

namespace synlib {

/// How a grammar text is compiled.
struct CompileSettings {
  /// The name that messages give the text ("FILE:LINE:COL: message").
  std::string fileName = "grammar";
  /// Refuse LL(1) conflicts (else they are warnings, and a conflicting
  /// cell loads as an ambiguous rule that the parser resolves by
  /// backtracking).
  bool strict = false;
};

/// A grammar text read and analysed; written out only on request.
class SYNLIB_COMPILER_API CompiledGrammar {
 public:
  /// Reads and analyses `text`. Null only when memory ran out; otherwise
  /// ok() tells whether the grammar can be written.
  static std::unique_ptr<CompiledGrammar> compile(std::string_view text,
                                                  const CompileSettings& settings = {}) noexcept;

  ~CompiledGrammar();
  CompiledGrammar(const CompiledGrammar&) = delete;  // holds the whole analysis
  CompiledGrammar& operator=(const CompiledGrammar&) = delete;

  /// True when the text has no error (warnings allowed).
  bool ok() const noexcept;
  /// The errors, warnings and notes, ordered by position, one a line as the
  /// synlib tool prints them ("" when there are none). At most 100 are
  /// shown; a last line counts the others.
  const std::string& messages() const noexcept;
  /// The FIRST and FOLLOW sets and the parse table as text ("" unless ok()).
  std::string report() const;

  /// Writes the compiled grammar to `path` and its scanner definitions to
  /// `path`.tokens. False with `*error` when the grammar is not ok() or a
  /// file could not be written; a failed write leaves no partial file.
  bool writeFiles(const std::string& path, std::string* error) const noexcept;
  /// The same bytes in memory: the compiled image and the scanner
  /// definitions, as synlib::Parser::loadBytes takes them.
  bool getBytes(std::string* image, std::string* tokens, std::string* error) const noexcept;

  struct Impl;  ///< the library's own

 private:
  CompiledGrammar() noexcept;
  std::unique_ptr<Impl> state;
};

// The grammar author's tools, each over files named as on the synlib
// tool's command line. Each writes its results to `out` as they are made
// and its messages to `err`, one a line as the tool prints them, answers
// how it ended, and holds CoreLibraryLock while it runs.

/// What compileGrammarFile is given: the `synlib compile` command line.
struct CompileOptions {
  std::string grammar;  ///< the grammar text file
  std::string output;   ///< the compiled grammar file to write, with output.tokens
  bool strict = false;  ///< LL(1) conflicts that the grammar does not declare are errors
  bool report = false;  ///< write the FIRST and FOLLOW sets and the parse table to `out`
};

/// Compiles a grammar text file and writes the compiled grammar and its
/// scanner definitions; a failed write leaves the files that stood there.
SYNLIB_COMPILER_API ToolStatus compileGrammarFile(const CompileOptions& options, std::ostream& out,
                                                  std::ostream& err) noexcept;

/// How describeGrammarFile writes a compiled grammar.
enum class DumpFormat {
  kText,  ///< for people
  kJson,  ///< for programs
  kDot,   ///< the rules as a Graphviz graph
};

/// Writes the symbols, rules, parse table (ambiguous cells marked) and,
/// when FILE.tokens is there, the scanner definitions of a compiled file.
SYNLIB_COMPILER_API ToolStatus describeGrammarFile(const std::string& file, DumpFormat format,
                                                   std::ostream& out, std::ostream& err) noexcept;

/// Checks a compiled file against its FILE.tokens and its table against its
/// rules, and, when `actions` names a library, that the library has every
/// expansion function; a summary line goes to `out`.
SYNLIB_COMPILER_API ToolStatus checkGrammarFile(const std::string& file, const std::string& actions,
                                                std::ostream& out, std::ostream& err) noexcept;

/// What testCorpus is given: the `synlib test` command line.
struct TestOptions {
  std::string grammar;    ///< a grammar text or a compiled grammar file
  std::string corpus;     ///< a corpus file, or a folder of *.corpus files
  bool update = false;    ///< write the outcomes as the expectations
  bool coverage = false;  ///< tell which table cells, rules and expansion names were reached
};

/// Parses every case of a corpus and writes a diff for each outcome that
/// differs from its expectation, then "N passed, N failed"; kDone only
/// when every case passed.
SYNLIB_COMPILER_API ToolStatus testCorpus(const TestOptions& options, std::ostream& out,
                                          std::ostream& err) noexcept;

/// What diffGrammars is given: two grammars, compiled files or texts.
struct DiffOptions {
  std::string older;  ///< the grammar before
  std::string newer;  ///< the grammar after
};

/// Lists the symbols, rules, table cells, expansion names and scanner
/// definitions added, removed or changed, with a shortest input through
/// each such cell: kDone when nothing a parser would notice changed.
SYNLIB_COMPILER_API ToolStatus diffGrammars(const DiffOptions& options, std::ostream& out,
                                            std::ostream& err) noexcept;

/// What drawDiagrams is given.
struct DiagramOptions {
  std::string grammar;  ///< a grammar text or a compiled grammar file
  std::string output;   ///< the HTML page to write
};

/// Writes a self-contained HTML page with a railroad diagram of every
/// production, the constructs of LL(1) conflicts marked.
SYNLIB_COMPILER_API ToolStatus drawDiagrams(const DiagramOptions& options,
                                            std::ostream& err) noexcept;

}  // namespace synlib

#endif
