/*
 * Prints a parse tree as indented text or as a Graphviz DOT graph. Both writers walk the tree from
 * its root with an explicit stack, ask label for a node's text and take its visible children from
 * collectChildren, so the two outputs show the same nodes in the same order. Leaf text is cut out
 * of the input by token offset, so tokens and input must be the ones the tree was built from.
 */
#include <utility>

#include "parser_driver.h"

namespace synlib {

namespace {

void collectChildren(const ParseTree& tree, const Grammar& g, int node, std::vector<int>* out) {
  for (int child : tree.nodes[node].children) {
    const ParseTreeNode& c = tree.nodes[child];
    // A helper node is replaced in place by its own children, at any depth: for A(x, H(y, z)) with
    // H a helper, A gets x, y, z. Since the test is on children, a helper at the root still
    // prints.
    if (c.token < 0 && g.at(c.symbol).helper)
      collectChildren(tree, g, child, out);
    else
      out->push_back(child);
  }
}

std::string label(const ParseTree& tree, const Grammar& g, int node,
                  const std::vector<Token>& tokens, std::string_view input) {
  const ParseTreeNode& n = tree.nodes[node];
  const GrammarSymbol& s = g.at(n.symbol);
  if (n.token < 0) return s.name;
  const Token& t = tokens[n.token];
  // A keyword as written: a case-insensitive one may differ from its name.
  if (s.keyword) return "'" + std::string(input.substr(t.offset, t.length)) + "'";
  if (s.kind == TerminalKind::kLiteral || (s.name.size() > 1 && s.name[0] == '"'))
    return displayName(g, n.symbol);
  return s.name + " " + quote(input.substr(t.offset, t.length));
}

}  // namespace

void writeTree(const ParseTree& tree, const Grammar& g, const std::vector<Token>& tokens,
               std::string_view input, std::ostream& out) {
  if (tree.root < 0) return;
  std::vector<std::pair<int, int>> todo{{tree.root, 0}};  // node, depth
  while (!todo.empty()) {
    auto [node, depth] = todo.back();
    todo.pop_back();
    out << std::string(2 * static_cast<std::size_t>(depth), ' ')
        << label(tree, g, node, tokens, input) << '\n';
    std::vector<int> children;
    collectChildren(tree, g, node, &children);
    // The stack gives back the last entry first, so children go on in reverse to print left to
    // right.
    for (std::size_t i = children.size(); i-- > 0;) todo.emplace_back(children[i], depth + 1);
  }
}

void writeTreeDot(const ParseTree& tree, const Grammar& g, const std::vector<Token>& tokens,
                  std::string_view input, std::ostream& out) {
  out << "digraph parse {\n  node [shape=box, fontname=\"Helvetica\"];\n";
  if (tree.root >= 0) {
    std::vector<int> todo{tree.root};
    while (!todo.empty()) {
      int node = todo.back();
      todo.pop_back();
      bool leaf = tree.nodes[node].token >= 0;
      out << "  n" << node << " [label=" << quote(label(tree, g, node, tokens, input))
          << (leaf ? ", shape=ellipse" : "") << "];\n";
      std::vector<int> children;
      collectChildren(tree, g, node, &children);
      for (int child : children) out << "  n" << node << " -> n" << child << ";\n";
      for (std::size_t i = children.size(); i-- > 0;) todo.push_back(children[i]);
    }
  }
  out << "}\n";
}

}  // namespace synlib
