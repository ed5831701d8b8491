// The keyword-heavy language of the parse benchmark's peers: the token
// kinds of examples/pascal/pascal.grammar, the hand-written and the flex
// scanner, and the peer parsers (bench/pascal/pascal.y for Bison).
#ifndef SYNLIB_BENCH_PASCAL_PASCAL_PEER_H
#define SYNLIB_BENCH_PASCAL_PASCAL_PEER_H

#include <cstddef>

#include "peer_kinds.h"

namespace bench {

enum PascalKind : int {
  kPasEnd,
  kPasIdent,
  kPasNum,
  kPasStr,
  kPasProgram,
  kPasVar,
  kPasInteger,
  kPasBoolean,
  kPasProcedure,
  kPasBegin,
  kPasEndWord,
  kPasIf,
  kPasThen,
  kPasElse,
  kPasWhile,
  kPasDo,
  kPasWriteln,
  kPasOr,
  kPasDiv,
  kPasMod,
  kPasAnd,
  kPasNot,
  kPasTrue,
  kPasFalse,
  kPasSemicolon,
  kPasDot,
  kPasComma,
  kPasColon,
  kPasAssign,
  kPasLeftParen,
  kPasRightParen,
  kPasEqual,
  kPasNotEqual,
  kPasLess,
  kPasLessEqual,
  kPasGreater,
  kPasGreaterEqual,
  kPasPlus,
  kPasMinus,
  kPasStar,
  kPasInvalid,
  kPasKinds
};

// The synlib terminal of each kind, by its name in the compiled grammar;
// null for the unknown text.
constexpr const char* kPascalTerminalNames[kPasKinds] = {
    "$end",   "ident",  "num",   "str",   "program", "var",    "integer", "boolean", "procedure",
    "begin",  "end",    "if",    "then",  "else",    "while",  "do",      "writeln", "or",
    "div",    "mod",    "and",   "not",   "true",    "false",  "\";\"",   "\".\"",   "\",\"",
    "\":\"",  "\":=\"", "\"(\"", "\")\"", "\"=\"",   "\"<>\"", "\"<\"",   "\"<=\"",  "\">\"",
    "\">=\"", "\"+\"",  "\"-\"", "\"*\"", nullptr};

void* openPascalFlex(char* buffer, std::size_t size);
int nextPascalFlex(void* scanner);
void closePascalFlex(void* scanner);

bool parsePascalBisonHand(const char* text, std::size_t size);
bool parsePascalBisonFlex(char* buffer, std::size_t size);
bool parsePascalBisonSynlib(SynlibLexer& lexer);

const PeerParsers& pascalPeers();

}  // namespace bench

#endif
