/*
 * Turns helper non-terminals back into bracketed notation for messages and diagrams. The
 * constructor classifies each helper, counts its uses and finds its owner; the other methods only
 * read those tables. fold() and sequence() call each other to build a tree of EbnfNode, and text()
 * prints it. The tables are not refreshed, so a grammar that changes needs a new view.
 */
#include "ebnf.h"

#include <algorithm>

namespace synlib {

namespace {

bool isHelper(const Grammar& g, int n) {
  return isNonTerminalNumber(n) && g.has(n) && g.at(n).helper;
}

// Depends on rule order, since only the last rule is tested for being empty. For helper n, the
// rules "a n" and empty give a repetition, "a" and empty give an option, and "a" alone gives a
// group.
HelperKind classify(const Grammar& g, int n) {
  if (!isHelper(g, n)) return HelperKind::kNone;
  const auto& rules = g.at(n).rules;
  if (rules.empty() || !rules.back().isEmpty()) return HelperKind::kGroup;
  // A lone empty rule must stop here: all_of over no rules is true and would call it a repetition.
  if (rules.size() < 2) return HelperKind::kOption;
  bool repeats = std::all_of(rules.begin(), rules.end() - 1, [n](const Rule& r) {
    // At least two elements are required, so something remains when sequence() drops the final n.
    return r.elements.size() >= 2 && r.elements.back().symbol == n;
  });
  return repeats ? HelperKind::kRepeat : HelperKind::kOption;
}

std::string position(Location where) {
  return std::to_string(where.line) + ":" + std::to_string(where.column);
}

}  // namespace

EbnfView::EbnfView(const Grammar& grammar)
    : g(grammar), kinds(kSlots, HelperKind::kNone), owners(kSlots, 0), uses(kSlots, 0) {
  for (int n : g.nonTerminals()) {
    kinds[n] = classify(g, n);
    // Elements are counted, not rules: a helper named twice in one rule gets 2 and won't fold. A
    // repetition's mention of itself is skipped, or its count could never be 1.
    for (const Rule& r : g.at(n).rules)
      for (const Element& e : r.elements)
        if (isHelper(g, e.symbol) && e.symbol != n) ++uses[e.symbol];
  }
  // Walks from each production through the helpers it reaches. The first production to reach a
  // helper keeps it, and a nonzero owner also marks it as visited, which ends the walk on cycles.
  for (int n : g.nonTerminals()) {
    if (kinds[n] != HelperKind::kNone) continue;
    owners[n] = n;
    std::vector<int> todo{n};
    while (!todo.empty()) {
      int m = todo.back();
      todo.pop_back();
      for (const Rule& r : g.at(m).rules)
        for (const Element& e : r.elements)
          if (isHelper(g, e.symbol) && owners[e.symbol] == 0) {
            owners[e.symbol] = n;
            todo.push_back(e.symbol);
          }
    }
  }
}

HelperKind EbnfView::kindOf(int number) const {
  return number > 0 && number < kSlots ? kinds[number] : HelperKind::kNone;
}

int EbnfView::ownerOf(int number) const {
  return number > 0 && number < kSlots ? owners[number] : 0;
}

// Clearing the kind and helper that fold() may have set makes text() print the node without
// brackets, even when number is a helper.
EbnfNode EbnfView::production(int number) const {
  std::vector<int> path;
  EbnfNode node = fold(number, path);
  node.kind = EbnfNode::kChoice;
  node.helper = 0;
  return node;
}

// path holds the non-terminals being folded right now. It is pushed before the children and popped
// after them, so a helper met inside itself stays a symbol and the recursion ends.
EbnfNode EbnfView::fold(int number, std::vector<int>& path) const {
  EbnfNode node;
  switch (kindOf(number)) {
    case HelperKind::kOption:
      node.kind = EbnfNode::kOption;
      break;
    case HelperKind::kRepeat:
      node.kind = EbnfNode::kRepeat;
      break;
    default:
      node.kind = EbnfNode::kChoice;
  }
  node.helper = kindOf(number) == HelperKind::kNone ? 0 : number;
  node.where = g.at(number).where;
  path.push_back(number);
  const auto& rules = g.at(number).rules;
  std::size_t count = rules.size();
  if (node.kind != EbnfNode::kChoice) --count;  // the empty rule last
  for (std::size_t k = 0; k < count; ++k)
    node.items.push_back(sequence(number, static_cast<int>(k) + 1, path));
  path.pop_back();
  return node;
}

// rule counts from 1 and must not be a repetition's empty rule, which has no final use of the
// helper to drop.
EbnfNode EbnfView::sequence(int number, int rule, std::vector<int>& path) const {
  EbnfNode node;
  node.kind = EbnfNode::kSequence;
  node.rule = rule;
  const Rule& r = g.at(number).rules[rule - 1];
  node.where = r.where;
  std::size_t count = r.elements.size();
  if (kindOf(number) == HelperKind::kRepeat) --count;  // the repetition's own use
  for (std::size_t i = 0; i < count; ++i) {
    const Element& e = r.elements[i];
    if (e.symbol == kEmptyTerminal) continue;
    EbnfNode item;
    // Only a helper of one use folds: one that several elements share (in
    // a hand-made file) would be copied at each, as often as the uses of
    // everything around it multiply.
    if (isHelper(g, e.symbol) && uses[e.symbol] == 1 &&
        std::find(path.begin(), path.end(), e.symbol) == path.end()) {
      item = fold(e.symbol, path);
    } else {
      item.kind = EbnfNode::kSymbol;
      item.symbol = e.symbol;
    }
    // These replace what fold() set: the item takes the position of the element that names the
    // helper, not the helper's own.
    item.expansion = e.expansion;
    item.where = e.where;
    node.items.push_back(std::move(item));
  }
  return node;
}

// The budget only shortens bracketed bodies; symbols print in full, so the result can be longer.
// With a budget of 40 and 25 characters already written, the next item gets 15, and a bracketed
// body of 16 becomes "...".
std::string EbnfView::text(const EbnfNode& node, std::size_t budget) const {
  switch (node.kind) {
    case EbnfNode::kSymbol: {
      std::string out = notationName(g, node.symbol);
      if (!node.expansion.empty()) out += " @" + node.expansion;
      return out;
    }
    case EbnfNode::kSequence: {
      std::string out;
      for (const EbnfNode& item : node.items) {
        std::size_t left = budget > out.size() ? budget - out.size() : 0;
        out += (out.empty() ? "" : " ") + text(item, left);
      }
      return out;
    }
    default:
      break;
  }
  std::string body;
  for (const EbnfNode& alternative : node.items) {
    std::size_t left = budget > body.size() ? budget - body.size() : 0;
    // The first alternative is recognised by address, not by an empty body, so the bar still
    // appears after a first alternative that prints as nothing.
    body += (&alternative == &node.items.front() ? "" : " | ") + text(alternative, left);
  }
  if (node.kind == EbnfNode::kChoice && node.helper == 0) return body;  // a whole production
  if (body.size() > budget) body = "...";
  const char* open = node.kind == EbnfNode::kOption   ? "[ "
                     : node.kind == EbnfNode::kRepeat ? "{ "
                                                      : "( ";
  const char* close = node.kind == EbnfNode::kOption   ? " ]"
                      : node.kind == EbnfNode::kRepeat ? " }"
                                                       : " )";
  std::string out = open + body + close;
  if (!node.expansion.empty()) out += " @" + node.expansion;
  return out;
}

std::string EbnfView::describe(int number) const {
  HelperKind kind = kindOf(number);
  if (kind == HelperKind::kNone) return displayName(g, number);
  std::vector<int> path;
  // fold() is used and not production(), because it keeps the kind that gives the text its
  // brackets.
  EbnfNode node = fold(number, path);
  // Shortened inside so that a long construct still shows its shape.
  std::string shown = text(node, 40);
  std::string out = kind == HelperKind::kOption   ? "the option "
                    : kind == HelperKind::kRepeat ? "the repetition "
                                                  : "the group ";
  out += shown;
  if (ownerOf(number) != 0) out += " of " + displayName(g, ownerOf(number));
  if (g.at(number).where.line > 0) out += " at " + position(g.at(number).where);
  return out;
}

std::string EbnfView::ruleText(int number, int rule) const {
  HelperKind kind = kindOf(number);
  const auto& rules = g.at(number).rules;
  // Testing for less than 1 first keeps a negative rule from turning into a huge number in the
  // cast.
  if (rule < 1 || static_cast<std::size_t>(rule) > rules.size()) return "?";
  if (rules[rule - 1].isEmpty()) {
    if (kind == HelperKind::kOption) return "leaving it out";
    if (kind == HelperKind::kRepeat) return "ending it";
    return "empty";
  }
  // sequence() is called without fold() here, so the path must already hold number for a nested
  // mention of it to stay a symbol.
  std::vector<int> path{number};
  std::string out = text(sequence(number, rule, path));
  return out.empty() ? "empty" : out;
}

}  // namespace synlib
