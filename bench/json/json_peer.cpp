// The JSON peers that the Bison files don't define: the dense LL(1) loop
// and the scanners alone.
#include "json_peer.h"

#include "dense_ll1.h"
#include "json_lexer.h"

namespace bench {

namespace {

bool parseDense(const DenseLL1& table, const char* text, std::size_t size) {
  JsonLexer lexer(text, size);
  return table.parse(lexer);
}

std::size_t scanHand(const char* text, std::size_t size) {
  JsonLexer lexer(text, size);
  std::size_t tokens = 1;
  while (lexer.next() != kJsonEnd) ++tokens;
  return tokens;
}

std::size_t scanFlex(char* buffer, std::size_t size) {
  void* scanner = openJsonFlex(buffer, size);
  std::size_t tokens = 1;
  while (nextJsonFlex(scanner) != kJsonEnd) ++tokens;
  closeJsonFlex(scanner);
  return tokens;
}

}  // namespace

const PeerParsers& jsonPeers() {
  static const PeerParsers peers{parseJsonBisonHand, parseJsonBisonFlex, parseJsonBisonSynlib,
                                 parseDense,         scanHand,           scanFlex};
  return peers;
}

}  // namespace bench
