#include "report.h"

#include <ostream>
#include <set>

namespace synlib {

namespace {

std::string terminalList(const Grammar& g, const TerminalSet& set) {
  std::string out;
  for (int t = 1; t < kFirstNonTerminalNumber; ++t)
    if (set.test(t)) out += (out.empty() ? "" : " ") + notationName(g, t);
  return out.empty() ? "-" : out;
}

}  // namespace

void reportProblems(const Grammar& g, const Analysis& a, const SampleText& sample, bool strict,
                    Diagnostics& d) {
  for (const auto& cycle : a.leftRecursion) {
    const GrammarSymbol& s = g.at(cycle.front());
    std::string message = "left recursion: " + cycleText(g, cycle);
    if (cycle.size() == 2 && s.helper)
      message += " (the body of this repetition can derive the empty text)";
    d.error(s.where, message);
  }
  for (int n : g.nonTerminals()) {
    const GrammarSymbol& s = g.at(n);
    if (!a.productive[n]) {
      d.error(s.where,
              displayName(g, n) + (s.rules.empty() ? " has no rules"
                                                   : " derives no finite input (every rule needs " +
                                                         displayName(g, n) + " again)"));
    } else if (!a.reachable[n] && !s.helper) {
      d.warning(s.where, displayName(g, n) + " is unreachable from the start symbol " +
                             displayName(g, g.start));
    }
  }
  // A left-recursive non-terminal conflicts with itself on every lookahead
  // that starts it; its recursion is the one message worth reading.
  std::set<int> recursive;
  for (const auto& cycle : a.leftRecursion) recursive.insert(cycle.begin(), cycle.end());
  for (const Conflict& c : a.conflicts) {
    if (recursive.count(c.nonTerminal)) continue;
    const GrammarSymbol& s = g.at(c.nonTerminal);
    std::string message = std::string("LL(1) conflict (") + conflictKindName(c.kind) + ") in " +
                          displayName(g, c.nonTerminal) + " on " + displayName(g, c.terminal) + ":";
    for (std::size_t i = 0; i < c.rules.size(); ++i) {
      int k = c.rules[i];
      message += std::string(i == 0                    ? " rule "
                             : i + 1 == c.rules.size() ? " and rule "
                                                       : ", rule ") +
                 std::to_string(k) + " (" + ruleText(g, s.rules[k - 1]) + ")";
    }
    d.add(strict ? Severity::kError : Severity::kWarning, s.where, message);
    if (!c.reachable) {
      d.note(s.where, "no input reaches this cell");
      continue;
    }
    std::string text;
    for (std::size_t i = 0; i < c.example.size(); ++i) {
      int t = c.example[i];
      if (i + 1 == c.example.size() && c.exampleCut)
        text += (text.empty() ? "" : " ") + std::string("...");
      std::string word = t == kEndTerminal ? std::string() : sample(t);
      if (t != kEndTerminal && word.empty()) word = "<" + displayName(g, t) + ">";
      if (!word.empty()) text += (text.empty() ? "" : " ") + word;
    }
    if (c.terminal == kEndTerminal)
      text += text.empty() ? "(the empty input)" : " (then the end of the input)";
    d.note(s.where, "shortest input reaching it: " + text);
  }
}

void writeReport(const Grammar& g, const Analysis& a, std::ostream& out) {
  out << "FIRST and FOLLOW sets\n";
  for (int n : g.nonTerminals()) {
    out << "  " << g.at(n).name << (a.nullable[n] ? "  (nullable)" : "") << "\n";
    out << "    FIRST:  " << terminalList(g, a.first[n]) << "\n";
    out << "    FOLLOW: " << terminalList(g, a.follow[n]) << "\n";
  }
  out << "Parse table\n";
  for (int n : g.nonTerminals()) {
    out << "  " << g.at(n).name << "\n";
    auto found = a.table.find(n);
    if (found == a.table.end()) continue;
    for (const TableCell& cell : found->second) {
      out << "    " << notationName(g, cell.terminal) << " -> ";
      for (std::size_t i = 0; i < cell.rules.size(); ++i) out << (i ? ", " : "") << cell.rules[i];
      if (cell.rules.size() > 1) out << "  (conflict)";
      out << "\n";
    }
  }
}

}  // namespace synlib
