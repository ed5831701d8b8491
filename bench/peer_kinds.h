// What the peer parsers of the parse benchmark share: a language's token
// kinds are small numbers (0 the end of input, the last one an unknown
// text), each named by the synlib terminal it stands for, so that one
// scanner feeds a Bison parser and the dense LL(1) loop alike.
#ifndef SYNLIB_BENCH_PEER_KINDS_H
#define SYNLIB_BENCH_PEER_KINDS_H

#include <cstddef>

namespace bench {

class DenseLL1;
class SynlibLexer;

// The peers of one language, each on the whole input (NUL-terminated at
// `text[size]`), answering true when it accepts.
struct PeerParsers {
  // The Bison parser calling the hand-written scanner for each token.
  bool (*bisonHand)(const char* text, std::size_t size);
  // The Bison parser calling the flex scanner; `buffer` holds the input
  // followed by the two NUL bytes that flex's in-place buffer needs.
  bool (*bisonFlex)(char* buffer, std::size_t size);
  // The Bison parser calling synlib's own scanner for each token.
  bool (*bisonSynlib)(SynlibLexer& lexer);
  // The dense-table LL(1) loop calling the hand-written scanner.
  bool (*denseHand)(const DenseLL1& table, const char* text, std::size_t size);
  // The hand-written scanner alone: the number of tokens, the end included.
  std::size_t (*scanHand)(const char* text, std::size_t size);
  // The flex scanner alone, on a buffer as for bisonFlex.
  std::size_t (*scanFlex)(char* buffer, std::size_t size);
};

}  // namespace bench

#endif
