#include "tree_json.h"

#include <cstdio>
#include <string>

namespace synlib {

namespace {

// `text` as a JSON string: quotes, backslashes and control bytes escaped;
// other bytes as they are (the input's own UTF-8).
std::string jsonString(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      out += "\\r";
    } else if (byte < 0x20 || byte == 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", byte);
      out += escape;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

}  // namespace

void writeTreeJson(const SyntaxTree& tree, std::string_view input, std::ostream& out) {
  if (tree.empty()) {
    out << "null\n";
    return;
  }
  int depth = 0;
  auto indent = [&] { return std::string(2 * static_cast<std::size_t>(depth), ' '); };
  tree.walk(
      [&](const SyntaxTree::Node& n) {
        out << indent() << "{\"symbol\": " << n.symbol << ", \"name\": " << jsonString(n.name)
            << ", \"begin\": " << n.where.begin << ", \"end\": " << n.where.end
            << ", \"line\": " << n.where.line << ", \"column\": " << n.where.column;
        if (n.terminal) {
          out << ", \"text\": "
              << jsonString(input.substr(n.where.begin, n.where.end - n.where.begin));
          return true;
        }
        out << ", \"children\": [";
        if (n.childCount > 0) out << "\n";
        ++depth;
        return true;
      },
      [&](const SyntaxTree::Node& n) {
        if (!n.terminal) {
          --depth;
          out << (n.childCount > 0 ? indent() : "") << "]";
        }
        out << "}";
        out << (n.nextSibling != SyntaxTree::kNone ? ",\n" : "\n");
      });
}

}  // namespace synlib
