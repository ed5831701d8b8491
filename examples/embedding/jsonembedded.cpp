// Checks the JSON text on standard input with the grammar built into the
// program (json_grammar.h, made by synlib_add_grammar): no files beside it.
#include <synlib/parser.h>

#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>

#include "json_grammar.h"

int main() {
  std::string error;
  auto parser = synlib::Parser::loadBytes(json_image, json_image_size,
                                          {json_tokens, json_tokens_size}, &error);
  if (parser == nullptr) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  std::string input((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
  synlib::ParseResult result = parser->parse(input);
  for (const synlib::ParseDiagnostic& d : result.diagnostics)
    std::fprintf(stderr, "-:%d:%d: %s\n", d.where.line, d.where.column, d.message.c_str());
  if (result.accepted()) std::printf("valid JSON, %zu tokens\n", result.tokens);
  return result.accepted() ? 0 : 1;
}
