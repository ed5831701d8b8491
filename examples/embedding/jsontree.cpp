// Parses a JSON file with a compiled grammar and prints its syntax tree,
// or the diagnostics.
//
//   jsontree GRAMMAR INPUT      (GRAMMAR.tokens must lie beside GRAMMAR)
#include <synlib/parser.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: jsontree GRAMMAR INPUT\n");
    return 2;
  }
  std::string error;
  std::shared_ptr<const synlib::Parser> parser = synlib::Parser::loadFile(argv[1], &error);
  if (parser == nullptr) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  synlib::ParseRequest request;
  request.tree = true;
  synlib::ParseResult result = parser->parseFile(argv[2], request);
  if (!result.accepted()) {
    if (!result.error.empty()) std::fprintf(stderr, "%s\n", result.error.c_str());
    for (const synlib::ParseDiagnostic& d : result.diagnostics)
      std::fprintf(stderr, "%s:%d:%d: %s\n", argv[2], d.where.line, d.where.column,
                   d.message.c_str());
    return 1;
  }
  int depth = 0;
  result.tree.walk(
      [&](const synlib::SyntaxTree::Node& node) {
        std::printf("%*s%s %d:%d\n", 2 * depth, "", node.name, node.where.line, node.where.column);
        ++depth;
        return true;
      },
      [&](const synlib::SyntaxTree::Node&) { --depth; });
  return 0;
}
