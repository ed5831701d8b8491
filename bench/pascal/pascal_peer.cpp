// The Pascal peers that the Bison files don't define: the dense LL(1) loop
// and the scanners alone.
#include "pascal_peer.h"

#include "dense_ll1.h"
#include "pascal_lexer.h"

namespace bench {

namespace {

// The lexer lives on this call's stack and hands the table its tokens, so each parse starts afresh
// at the beginning of the text.
bool parseDense(const DenseLL1& table, const char* text, std::size_t size) {
  PascalLexer lexer(text, size);
  return table.parse(lexer);
}

std::size_t scanHand(const char* text, std::size_t size) {
  PascalLexer lexer(text, size);
  // Starts at 1 for the end token, which stops the loop uncounted: empty input gives 1, `x;` gives
  // 3.
  std::size_t tokens = 1;
  while (lexer.next() != kPasEnd) ++tokens;
  return tokens;
}

std::size_t scanFlex(char* buffer, std::size_t size) {
  void* scanner = openPascalFlex(buffer, size);
  std::size_t tokens = 1;
  while (nextPascalFlex(scanner) != kPasEnd) ++tokens;
  closePascalFlex(scanner);
  return tokens;
}

}  // namespace

const PeerParsers& pascalPeers() {
  // Positional, in the field order of PeerParsers; the six signatures all differ, so a swapped
  // entry fails to compile.
  static const PeerParsers peers{parsePascalBisonHand,
                                 parsePascalBisonFlex,
                                 parsePascalBisonSynlib,
                                 parseDense,
                                 scanHand,
                                 scanFlex};
  return peers;
}

}  // namespace bench
