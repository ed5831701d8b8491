// What stands behind the parser runtime's public classes (parser.h), shared
// by the C++ interface (api.cpp) and the C interface (c_api.cpp).
#ifndef SYNLIB_PARSER_API_IMPL_H
#define SYNLIB_PARSER_API_IMPL_H

#include <synlib/parser.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "loaded_grammar.h"
#include "parser_driver.h"
#include "scanner.h"

namespace synlib {

struct SyntaxTree::Arena {
  std::vector<SyntaxTree::Node> nodes;  // preorder
};

// A loaded grammar ready to parse. Everything is made at load, under the
// core library's lock, and only read afterwards: parses on many threads
// share it. The destructor takes the lock again to release the symbols.
//
// Its two functions are defined inline in api.cpp, their one user: on ELF
// a class nested in an exported one is exported with it, but its inline
// members stay hidden, so that the library exports parser.h alone.
struct Parser::Impl {
  inline ~Impl();

  // Loads `image` and `tokens` (named in messages `imageName` and
  // `tokensName`); null with `*error` when either is malformed or they
  // don't fit together.
  static inline std::shared_ptr<const Parser> load(const void* image, std::size_t imageSize,
                                                   std::string_view tokens,
                                                   const std::string& imageName,
                                                   const std::string& tokensName,
                                                   std::string* error);

  ScannerSpec spec;
  Scanner scanner;
  std::unique_ptr<LoadedGrammar> loaded;
  std::unique_ptr<ParseDriver> driver;  // reads `loaded` and `scanner`
  std::vector<TokenKind> kinds;         // by terminal number
};

// "missing expansion function onAdd", or "missing expansion functions:
// onAdd, onPrint": each name once, in the grammar's order.
std::string describeMissing(const std::vector<UnresolvedExpansion>& missing);

}  // namespace synlib

#endif
