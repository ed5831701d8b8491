/// @file
/// The grammar compiler (library synlib_compiler, CMake target
/// synlib::compiler): read a grammar text, analyse it (conflicts, left
/// recursion, unreachable and unproductive symbols) and write the compiled
/// grammar and its scanner definitions, to files or to bytes in memory for
/// synlib::Parser::loadBytes.
///
/// Conventions as in parser.h: nothing throws across this interface and
/// nothing prints; the messages come back as text. The compiler uses the
/// core library's builder, one build at a time in a process (it holds
/// CoreLibraryLock); results may be used from any thread.
#ifndef SYNLIB_COMPILER_H
#define SYNLIB_COMPILER_H

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "compiler_export.h"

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

}  // namespace synlib

#endif
