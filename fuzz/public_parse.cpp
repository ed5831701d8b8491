// Fuzz target: the parser library's public interface (synlib/parser.h)
// over arbitrary bytes, through the shared libraries only. The first byte
// picks what the rest is:
//   0, 1: an input for the JSON grammar, 2: one for the dangling else (an
//         ambiguous cell: the backtracking engine runs);
//   3:    a compiled image and scanner definitions to load (two bytes give
//         the image's length, the rest after it is the definitions).
//
// Checks: a load answers a parser or a reason, never both; a parse is
// accepted exactly when it has no diagnostic, and every diagnostic's range
// lies inside the input; an accepted parse's tree is in preorder with
// consistent links and ranges that nest, and its events balance; a parse
// without a tree agrees with one with it.
#include <synlib/compiler.h>
#include <synlib/parser.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#define PUBLIC_CHECK(condition)                                                               \
  do {                                                                                        \
    if (!(condition)) {                                                                       \
      std::fprintf(stderr, "%s:%d: fuzz check failed: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                           \
    }                                                                                         \
  } while (0)

namespace {

const char kJson[] = R"(
%token string = /"([^"\\]|\\.)*"/ .
%token number = /-?[0-9]+(\.[0-9]+)?([eE][+\-]?[0-9]+)?/ .
Json   = Value .
Value  = Object | Array | string | number | 'true' | 'false' | 'null' .
Object = "{" [ Member { "," Member } ] "}" .
Member = string ":" Value .
Array  = "[" [ Value { "," Value } ] "]" .
)";

const char kDanglingElse[] =
    "%token id = /[a-z]+/ .\n"
    "S = { Stmt } .\n"
    "Stmt = 'if' id 'then' Stmt [ 'else' Stmt ] | id \";\" | \"{\" S \"}\" .\n";

struct Language {
  std::string image, tokens;
  std::shared_ptr<const synlib::Parser> parser;
};

Language compile(const char* text) {
  Language language;
  auto compiled = synlib::CompiledGrammar::compile(text);
  PUBLIC_CHECK(compiled != nullptr && compiled->ok());
  std::string error;
  PUBLIC_CHECK(compiled->getBytes(&language.image, &language.tokens, &error));
  language.parser = synlib::Parser::loadBytes(language.image.data(), language.image.size(),
                                              language.tokens, &error);
  PUBLIC_CHECK(language.parser != nullptr);
  return language;
}

const std::vector<Language>& languages() {
  static const std::vector<Language> all = {compile(kJson), compile(kDanglingElse)};
  return all;
}

// Counts the events and checks that they nest.
struct Balance : synlib::ParseEvents {
  bool enter(int, const synlib::Span&) override {
    ++depth;
    ++events;
    return true;
  }
  bool token(int, const synlib::Span& where) override {
    PUBLIC_CHECK(where.begin >= last && where.end >= where.begin);
    last = where.end;
    ++events;
    return true;
  }
  bool leave(int, const synlib::Span&) override {
    PUBLIC_CHECK(--depth >= 0);
    ++events;
    return true;
  }
  long depth = 0, events = 0;
  std::size_t last = 0;
};

void checkTree(const synlib::SyntaxTree& tree, std::size_t size) {
  for (std::uint32_t i = 0; i < tree.size(); ++i) {
    const synlib::SyntaxTree::Node& n = tree.node(i);
    PUBLIC_CHECK(n.where.begin <= n.where.end && n.where.end <= size);
    PUBLIC_CHECK(i == 0 ? n.parent == synlib::SyntaxTree::kNone : n.parent < i);
    std::uint32_t count = 0;
    std::size_t at = n.where.begin;
    for (std::uint32_t c = n.firstChild; c != synlib::SyntaxTree::kNone;
         c = tree.node(c).nextSibling) {
      const synlib::SyntaxTree::Node& child = tree.node(c);
      PUBLIC_CHECK(c > i && child.parent == i && child.where.begin >= at);
      at = child.where.end;
      ++count;
    }
    PUBLIC_CHECK(count == n.childCount && at <= n.where.end);
    PUBLIC_CHECK(!n.terminal || n.childCount == 0);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  const int pick = data[0] % 4;
  if (pick == 3) {
    if (rest.size() < 2) return 0;
    const std::size_t length =
        static_cast<unsigned char>(rest[0]) * 256u + static_cast<unsigned char>(rest[1]);
    const std::string_view bytes = rest.substr(2);
    const std::string_view image = bytes.substr(0, std::min(length, bytes.size()));
    const std::string_view tokens = bytes.substr(image.size());
    std::string error;
    auto parser = synlib::Parser::loadBytes(image.data(), image.size(), tokens, &error);
    PUBLIC_CHECK((parser == nullptr) != error.empty());
    if (parser != nullptr) parser->parse(tokens.substr(0, 64));
    return 0;
  }
  const synlib::Parser& parser = *languages()[pick == 2 ? 1 : 0].parser;
  Balance balance;
  synlib::ParseRequest request;
  request.tree = true;
  request.events = &balance;
  synlib::ParseResult withTree = parser.parse(rest, request);
  PUBLIC_CHECK(withTree.accepted() == withTree.diagnostics.empty());
  for (const synlib::ParseDiagnostic& d : withTree.diagnostics)
    PUBLIC_CHECK(d.where.begin <= d.where.end && d.where.end <= rest.size() && !d.message.empty());
  if (withTree.accepted()) {
    PUBLIC_CHECK(!withTree.tree.empty() && balance.depth == 0 && balance.events > 0);
    checkTree(withTree.tree, rest.size());
  } else {
    PUBLIC_CHECK(withTree.tree.empty());
  }
  synlib::ParseResult plain = parser.parse(rest);
  PUBLIC_CHECK(plain.status == withTree.status &&
               plain.diagnostics.size() == withTree.diagnostics.size());
  return 0;
}
