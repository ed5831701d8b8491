/*
 * Replays the parses of accepted inputs over a grammar's table and reports which cells, rules and
 * expansion names they used. The constructor copies the loaded cells into `table`; add() walks one
 * token list over it with a stack of symbols and, when the walk succeeds, merges its steps into
 * `cells` and `rules`; write() compares those sets with the table and the model. Inputs count in
 * the report if they were added before write() is called.
 */
#include "coverage.h"

#include "analysis.h"
#include "ebnf.h"

namespace synlib {

namespace {

constexpr std::size_t kWalkBase = 100000;
constexpr std::size_t kWalkPerToken = 1000;
constexpr std::size_t kMaxInputTokens = 200;

// An input's terminals as text: a keyword's word, a literal's text, a
// shortest match of a token's pattern, separated by blanks.
std::string inputText(const Workbench& w, const std::vector<int>& terminals) {
  const Grammar& g = w.loaded.getModel();
  std::string text;
  for (int t : terminals) {
    std::string word = g.at(t).keyword ? g.at(t).name : w.scanner.sample(t);
    if (word.empty()) word = "<" + displayName(g, t) + ">";
    text += (text.empty() ? "" : " ") + word;
  }
  return text + "\n";
}

}  // namespace

Coverage::Coverage(const Workbench& workbench) : w(workbench) {
  for (int n : w.loaded.getModel().nonTerminals())
    for (const LoadedTableCell& c : w.loaded.getTableCells(n)) {
      // Rules are appended, so a cell listed in more than one entry gathers them in that order,
      // which is the order add() tries them in.
      std::vector<int>& rules = table[{n, c.terminal}];
      rules.insert(rules.end(), c.rules.begin(), c.rules.end());
    }
}

bool Coverage::add(const std::vector<Token>& tokens) {
  const Grammar& g = w.loaded.getModel();
  const int end = w.spec.endTerminal, empty = w.spec.emptyTerminal;
  struct Choice {
    std::size_t position;
    std::vector<int> stack;  // with the non-terminal on top
    std::size_t used;
    std::vector<int> rest;  // the alternatives not yet tried, next first
  };
  // The end terminal lies under the start symbol, so matching it means that everything above it
  // has been consumed; that is the loop's one successful way out.
  std::vector<int> stack{end, g.start};
  std::vector<Use> used;
  std::vector<Choice> choices;
  std::size_t position = 0, steps = 0;
  // Bounds a walk that backtracks heavily or expands without consuming tokens: for 10 tokens it is
  // 100000 + 1000 * 10 = 110000 steps.
  const std::size_t limit = kWalkBase + kWalkPerToken * tokens.size();
  auto apply = [&](int n, int lookahead, int rule) {
    // Rules are numbered from 1. The elements are pushed in reverse so that the first ends on top:
    // for `a B c` the pushes are c, B, a.
    stack.pop_back();
    used.emplace_back(n, lookahead, rule);
    const auto& elements = g.at(n).rules[rule - 1].elements;
    for (std::size_t i = elements.size(); i-- > 0;) stack.push_back(elements[i].symbol);
  };
  // Returns to the newest choice with alternatives left and puts position, stack and the length of
  // `used` back to what they were before that cell was expanded. In a cell with rules 2 and 5,
  // rule 2 is tried at once and 5 waits in `rest`; taking 5 empties it, and a later call drops the
  // choice.
  auto backtrack = [&] {
    while (!choices.empty() && choices.back().rest.empty()) choices.pop_back();
    if (choices.empty()) return false;
    Choice& c = choices.back();
    position = c.position;
    stack = c.stack;
    used.resize(c.used);
    int rule = c.rest.front();
    c.rest.erase(c.rest.begin());
    apply(stack.back(), tokens[position].terminal, rule);
    return true;
  };
  while (true) {
    if (++steps > limit || stack.empty() || position >= tokens.size()) {
      ++unfollowed;
      return false;
    }
    int top = stack.back();
    int lookahead = tokens[position].terminal;
    if (isTerminalNumber(top)) {
      if (top == empty) {
        stack.pop_back();
        continue;
      }
      if (top == lookahead) {
        if (top == end) break;
        stack.pop_back();
        ++position;
        continue;
      }
    } else if (auto cell = table.find({top, lookahead}); cell != table.end()) {
      const std::vector<int>& alternatives = cell->second;
      if (alternatives.size() > 1)
        choices.push_back(Choice{position, stack, used.size(),
                                 std::vector<int>(alternatives.begin() + 1, alternatives.end())});
      apply(top, lookahead, alternatives.front());
      continue;
    }
    if (!backtrack()) {
      ++unfollowed;
      return false;
    }
  }
  // Recorded after the walk has succeeded, since the steps of an abandoned alternative must not
  // count.
  for (const auto& [n, t, rule] : used) {
    cells.insert({n, t});
    rules.insert({n, rule});
  }
  return true;
}

void Coverage::write(std::ostream& out) const {
  const Grammar& g = w.model();
  EbnfView view(g);
  std::size_t ruleCount = 0, expansions = 0, expansionsReached = 0;
  std::vector<std::string> missedRules, missedExpansions;
  for (int n : g.nonTerminals()) {
    const auto& list = g.at(n).rules;
    for (std::size_t k = 0; k < list.size(); ++k) {
      ++ruleCount;
      int rule = static_cast<int>(k) + 1;
      bool reached = rules.count({n, rule}) != 0;
      if (!reached)
        missedRules.push_back(
            (view.kindOf(n) == HelperKind::kNone ? "rule " + std::to_string(rule) + " of " : "") +
            view.describe(n) + ": " + view.ruleText(n, rule));
      // An expansion name is reached when its rule is; the same name on two elements counts twice.
      for (const Element& e : list[k].elements) {
        if (e.expansion.empty()) continue;
        ++expansions;
        if (reached)
          ++expansionsReached;
        else
          missedExpansions.push_back("@" + e.expansion + " in " + view.describe(n));
      }
    }
  }
  out << "coverage: " << cells.size() << " of " << table.size() << " table cells, " << rules.size()
      << " of " << ruleCount << " rules, " << expansionsReached << " of " << expansions
      << " expansion names\n";
  if (unfollowed > 0)
    out << "  (" << unfollowed << " accepted inputs could not be followed and are not counted)\n";
  if (!missedRules.empty()) {
    out << "rules not reached:\n";
    for (const std::string& line : missedRules) out << "  " << line << "\n";
  }
  if (!missedExpansions.empty()) {
    out << "expansion names not reached:\n";
    for (const std::string& line : missedExpansions) out << "  " << line << "\n";
  }
  bool header = false;
  for (const auto& [cell, alternatives] : table) {
    if (cells.count(cell)) continue;
    if (!header) out << "cells not reached, each with a shortest input that reaches it:\n";
    header = true;
    auto [n, t] = cell;
    std::string name = view.describe(n) + " on " + displayName(g, t);
    std::vector<int> input;
    // A cell counts as reached whichever alternative was used, so an input is sought for its first
    // one alone.
    if (shortestInputThrough(g, w.analysis, n, t, alternatives.front(), kMaxInputTokens, &input))
      out << "=== " << name << "\n" << inputText(w, input) << "---\n\n";
    else
      out << "  no input reaches " << name << "\n";
  }
}

}  // namespace synlib
