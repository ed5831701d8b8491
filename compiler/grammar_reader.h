// The grammar text: EBNF in the Wirth style, read into a Grammar with
// numbered symbols and rules, and the scanner definitions of the language.
//
//   // line comment            /* block comment */
//   %token num   = number .      token classes: identifier, number, integer,
//   %token ident = identifier .  string, or a pattern between slashes
//   %token hex   = /0x[0-9a-f]+/ .
//   %comment "//" .              comments of the input language: a line
//   %comment "(*" "*)" .         comment opener, or a block comment's pair
//   %whitespace " \t\r\n" .      the bytes skipped between tokens
//
//   Expr   = Term { ("+" | "-") Term @onAdd } .
//   Factor = num @onNumber | "(" Expr ")" | .
//   Stmt   = 'if' Expr 'then' Stmt [ 'else' Stmt ] .
//
// Every declaration and production ends with a period. "text" is a
// literal terminal, named with its quotes; 'word' is a keyword, which
// enters the keyword table (keywords are words: [A-Za-z_][A-Za-z0-9_]*, and
// a word-shaped literal must be written as a keyword). `|` separates
// alternatives, an empty alternative derives nothing; ( ) groups, [ ] is
// optional, { } repeats zero or more times. `@name` after any element
// names its expansion function. The first production's symbol is the
// start symbol.
//
// Numbering: 1 "$end" and 2 "$empty" are reserved; the other terminals take
// 3, 4, ... in order of first appearance; non-terminals take 400, 401, ...
// in order of first appearance, the start symbol first. A group with more
// than one alternative, an option and a repetition become helper
// non-terminals named _Parent_1, _Parent_2, ... (a leading underscore, the
// production's name and a number); a group of one alternative is written
// inline. Rules are numbered 1, 2, ... per non-terminal in the order of the
// alternatives; the empty alternative of an option or repetition comes last.
#ifndef SYNLIB_COMPILER_GRAMMAR_READER_H
#define SYNLIB_COMPILER_GRAMMAR_READER_H

#include <string_view>
#include <vector>

#include "diagnostics.h"
#include "grammar.h"
#include "scanner.h"

namespace synlib {

// The LL(1) conflicts that a grammar text declares as intended:
//   %expect 2 .            the grammar has exactly two conflicts
//   %expect Stmt 'else' .  a conflict of Stmt (or of an option, repetition
//                          or group in its text) on 'else' is meant
struct DeclaredConflicts {
  struct Named {
    int production = 0;
    int terminal = 0;
    Location where;
  };
  bool counted = false;
  int count = 0;
  Location where;  // of the count
  std::vector<Named> named;
};

struct GrammarText {
  Grammar grammar;
  ScannerSpec scanner;
  DeclaredConflicts declared;
};

// Reads a grammar text. Messages (with line and column) go to
// `diagnostics`; the result is usable only when no error was added. Runs in
// time and memory linear in the text; nesting deeper than
// kMaxGrammarNesting is refused.
GrammarText readGrammarText(std::string_view text, Diagnostics& diagnostics);

constexpr int kMaxGrammarNesting = 100;

// The pattern behind a built-in token class ("identifier", "number",
// "integer", "string"), or null.
const char* builtinTokenPattern(std::string_view className);

}  // namespace synlib

#endif
