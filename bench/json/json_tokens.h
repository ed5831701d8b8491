// The peer parser's side of the JSON benchmark: a Bison-generated LALR(1)
// parser of the same JSON grammar as examples/json/json.grammar, fed with
// the tokens of the tool's scanner, so that both parsers read the same
// token stream. It builds nothing: it only accepts or rejects, as the
// parse driver does without a tree and without expansion functions.
#ifndef SYNLIB_BENCH_JSON_JSON_TOKENS_H
#define SYNLIB_BENCH_JSON_JSON_TOKENS_H

#include <cstddef>

#include "scanner.h"

namespace bench {

// The token kinds of the peer grammar, independent of Bison's numbering.
enum class JsonToken {
  kEnd,
  kString,
  kNumber,
  kTrue,
  kFalse,
  kNull,
  kLeftBrace,
  kRightBrace,
  kLeftBracket,
  kRightBracket,
  kComma,
  kColon,
  kInvalid,
};

// The token stream a parse reads: the scanner's tokens, the last one of the
// end terminal, and the kind of each terminal number (400 entries).
struct JsonTokenStream {
  const synlib::Token* tokens;
  std::size_t count;
  std::size_t next;  // index of the next token to deliver
  const JsonToken* kindOf;
};

// Parses the stream; true when it is one JSON value followed by the end.
bool parseJsonTokens(JsonTokenStream* stream);

}  // namespace bench

#endif
