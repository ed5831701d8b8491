/*
 * Prints a syntax tree as nested JSON in one walk: the first callback opens a node's object, the
 * second closes it, and both share the depth behind the indentation.
 */
#include "tree_json.h"

#include <string>

#include "json_text.h"

namespace synlib {

void writeTreeJson(const SyntaxTree& tree, std::string_view input, std::ostream& out) {
  if (tree.empty()) {
    out << "null\n";
    return;
  }
  int depth = 0;
  auto indent = [&] { return std::string(2 * static_cast<std::size_t>(depth), ' '); };
  tree.walk(
      [&](const SyntaxTree::Node& n) {
        out << indent() << "{\"symbol\": " << n.symbol
            << ", \"name\": " << jsonString(n.name, JsonControls::kNamed)
            << ", \"begin\": " << n.where.begin << ", \"end\": " << n.where.end
            << ", \"line\": " << n.where.line << ", \"column\": " << n.where.column;
        if (n.terminal) {
          // The offsets index `input`, so it must be the parsed text; substr throws if begin lies
          // past its end.
          out << ", \"text\": "
              << jsonString(input.substr(n.where.begin, n.where.end - n.where.begin),
                            JsonControls::kNamed);
          return true;
        }
        out << ", \"children\": [";
        if (n.childCount > 0) out << "\n";
        ++depth;
        return true;
      },
      [&](const SyntaxTree::Node& n) {
        if (!n.terminal) {
          // Lowered before indent() runs, so the bracket lines up with its node's opening line.
          --depth;
          out << (n.childCount > 0 ? indent() : "") << "]";
        }
        out << "}";
        // JSON allows no trailing comma, so the last sibling gets none.
        out << (n.nextSibling != SyntaxTree::kNone ? ",\n" : "\n");
      });
}

}  // namespace synlib
