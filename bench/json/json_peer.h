// The JSON language of the parse benchmark's peers: the token kinds of
// examples/json/json.grammar, the hand-written and the flex scanner, and
// the peer parsers (bench/json/json.y for Bison).
#ifndef SYNLIB_BENCH_JSON_JSON_PEER_H
#define SYNLIB_BENCH_JSON_JSON_PEER_H

#include <cstddef>

#include "peer_kinds.h"

namespace bench {

enum JsonKind : int {
  kJsonEnd,
  kJsonString,
  kJsonNumber,
  kJsonTrue,
  kJsonFalse,
  kJsonNull,
  kJsonLeftBrace,
  kJsonRightBrace,
  kJsonLeftBracket,
  kJsonRightBracket,
  kJsonComma,
  kJsonColon,
  kJsonInvalid,
  kJsonKinds
};

// The synlib terminal of each kind, by its name in the compiled grammar;
// null for the unknown text.
constexpr const char* kJsonTerminalNames[kJsonKinds] = {
    "$end",  "string", "number", "true",  "false", "null", "\"{\"",
    "\"}\"", "\"[\"",  "\"]\"",  "\",\"", "\":\"", nullptr};

// The flex scanner (json.l): a scanner over `buffer` (the input and two
// NUL bytes), its next token's kind, and its release.
void* openJsonFlex(char* buffer, std::size_t size);
int nextJsonFlex(void* scanner);
void closeJsonFlex(void* scanner);

// The Bison parser (json.y) with each scanner.
bool parseJsonBisonHand(const char* text, std::size_t size);
bool parseJsonBisonFlex(char* buffer, std::size_t size);
bool parseJsonBisonSynlib(SynlibLexer& lexer);

const PeerParsers& jsonPeers();

}  // namespace bench

#endif
