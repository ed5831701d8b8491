// The parse of an input as JSON, from the parser library's public
// interface: the syntax tree with every node's symbol, name and position,
// or the diagnostics.
#ifndef SYNLIB_PARSER_TREE_JSON_H
#define SYNLIB_PARSER_TREE_JSON_H

#include <synlib/parser.h>

#include <ostream>
#include <string_view>

namespace synlib {

// Writes `tree` (of `input`, parsed by `parser`) as one JSON object a node:
// {"symbol", "name", "begin", "end", "line", "column"}, a token's "text",
// a non-terminal's "children", indented two spaces a level.
void writeTreeJson(const SyntaxTree& tree, std::string_view input, std::ostream& out);

}  // namespace synlib

#endif
