/*
 * Turns a grammar's analysis into messages and into a plain text listing. compileGrammarText
 * drives the first path: it reads the text, analyses the grammar only if no error stands, has
 * reportProblems add its findings to the shared diagnostics, then sorts them. writeReport is
 * separate and only prints the sets and table it is given. Both printers go through EbnfView, so
 * that a helper non-terminal is described by the construct it came from.
 */
#include "report.h"

#include <ostream>
#include <set>

#include "ebnf.h"

namespace synlib {

namespace {

// Walks the terminal numbers from 1 up to the first non-terminal number, so the names come out in
// numeric order and number 0 is never listed. An empty set gives "-", which keeps the line from
// looking cut off.
std::string terminalList(const Grammar& g, const TerminalSet& set) {
  std::string out;
  for (int t = 1; t < kFirstNonTerminalNumber; ++t)
    if (set.test(t)) out += (out.empty() ? "" : " ") + notationName(g, t);
  return out.empty() ? "-" : out;
}

}  // namespace

void reportProblems(const Grammar& g, const Analysis& a, const SampleText& sample, bool strict,
                    Diagnostics& d, const DeclaredConflicts& declared) {
  EbnfView view(g);
  auto cycle = [&](const std::vector<int>& names) {
    std::string out;
    for (std::size_t i = 0; i < names.size(); ++i)
      out += (i ? " -> " : "") + view.describe(names[i]);
    return out;
  };
  for (const auto& names : a.leftRecursion) {
    const GrammarSymbol& s = g.at(names.front());
    // A repetition that recurses directly gets its own wording, because the fault lies in its
    // nullable body and a path of arrows would not show that.
    if (names.size() == 2 && view.kindOf(names.front()) == HelperKind::kRepeat) {
      d.error(s.where, "left recursion: " + view.describe(names.front()) +
                           " can repeat without reading input (its body can derive the empty "
                           "text)");
      continue;
    }
    d.error(s.where, "left recursion: " + cycle(names));
  }
  for (int n : g.nonTerminals()) {
    const GrammarSymbol& s = g.at(n);
    // Unproductive is tested first, so a symbol that is also unreachable gets just the error.
    // Unreachable helpers are passed over in silence.
    if (!a.productive[n]) {
      d.error(s.where,
              view.describe(n) + (s.rules.empty() ? " has no rules"
                                                  : " derives no finite input (every rule needs " +
                                                        view.describe(n) + " again)"));
    } else if (!a.reachable[n] && !s.helper) {
      d.warning(s.where, displayName(g, n) + " is unreachable from the start symbol " +
                             displayName(g, g.start));
    }
  }
  // A left-recursive non-terminal conflicts with itself on every lookahead
  // that starts it; its recursion is the one message worth reading.
  std::set<int> recursive;
  for (const auto& names : a.leftRecursion) recursive.insert(names.begin(), names.end());
  // These pointers lead into a.conflicts, and meant runs parallel to this list by index, so the
  // list must not change once meant is sized.
  std::vector<const Conflict*> conflicts;
  for (const Conflict& c : a.conflicts)
    if (!recursive.count(c.nonTerminal)) conflicts.push_back(&c);

  // Which conflicts the grammar declares as meant.
  std::vector<bool> meant(conflicts.size(), false);
  // One declaration marks every conflict on its terminal within the production, those in its
  // helpers included, since the match is by owner. A conflict dropped above for left recursion
  // counts as absent here and leads to the error.
  for (const DeclaredConflicts::Named& named : declared.named) {
    bool found = false;
    for (std::size_t i = 0; i < conflicts.size(); ++i)
      if (conflicts[i]->terminal == named.terminal &&
          view.ownerOf(conflicts[i]->nonTerminal) == named.production) {
        meant[i] = true;
        found = true;
      }
    if (!found)
      d.error(named.where, "%expect: " + displayName(g, named.production) +
                               " has no LL(1) conflict on " + displayName(g, named.terminal));
  }
  // The number is compared with all conflicts left after the recursion filter, named ones
  // included: with three conflicts, one of them named, only 3 is right. On a wrong number the
  // named ones stay marked and the others are still reported.
  if (declared.counted) {
    if (static_cast<std::size_t>(declared.count) == conflicts.size()) {
      meant.assign(conflicts.size(), true);
    } else {
      d.error(declared.where, "%expect " + std::to_string(declared.count) + ": the grammar has " +
                                  std::to_string(conflicts.size()) + " LL(1) conflict" +
                                  (conflicts.size() == 1 ? "" : "s"));
    }
  }

  for (std::size_t i = 0; i < conflicts.size(); ++i) {
    if (meant[i]) continue;
    const Conflict& c = *conflicts[i];
    const GrammarSymbol& s = g.at(c.nonTerminal);
    std::string message = std::string("LL(1) conflict (") + conflictKindName(c.kind) + ") in " +
                          view.describe(c.nonTerminal) + " on " + displayName(g, c.terminal) + ":";
    for (std::size_t k = 0; k < c.rules.size(); ++k) {
      // Rule numbers start at 1, hence the rule - 1 when indexing. Three rules are joined as
      // "alternative 1 (...), alternative 2 (...) and alternative 3 (...)".
      int rule = c.rules[k];
      std::string text = view.ruleText(c.nonTerminal, rule);
      // The empty rule of a helper other than a group is shown by its text alone, without an
      // alternative number.
      bool plain = s.rules[rule - 1].isEmpty() && view.kindOf(c.nonTerminal) != HelperKind::kNone &&
                   view.kindOf(c.nonTerminal) != HelperKind::kGroup;
      message += std::string(k == 0                    ? " "
                             : k + 1 == c.rules.size() ? " and "
                                                       : ", ") +
                 (plain ? text : "alternative " + std::to_string(rule) + " (" + text + ")");
    }
    d.add(strict ? Severity::kError : Severity::kWarning, s.where, message);
    if (!c.reachable) {
      d.note(s.where, "no input reaches this cell");
    } else {
      std::string text;
      for (std::size_t k = 0; k < c.example.size(); ++k) {
        int t = c.example[k];
        // A cut example gets its dots before the last token, so the end of the path stays visible:
        // a, b, c is printed as "a b ... c".
        if (k + 1 == c.example.size() && c.exampleCut)
          text += (text.empty() ? "" : " ") + std::string("...");
        std::string word = t == kEndTerminal ? std::string() : sample(t);
        // A token without sample text appears as its name in angle brackets. The end terminal adds
        // no word and is put into words after the loop.
        if (t != kEndTerminal && word.empty()) word = "<" + displayName(g, t) + ">";
        if (!word.empty()) text += (text.empty() ? "" : " ") + word;
      }
      if (c.terminal == kEndTerminal)
        text += text.empty() ? "(the empty input)" : " (then the end of the input)";
      d.note(s.where, "shortest input reaching it: " + text);
    }
    // The hint names the owning production because declarations are matched by owner, so it is
    // left out when there is none.
    int owner = view.ownerOf(c.nonTerminal);
    if (owner != 0 && c.terminal != kEndTerminal)
      d.note(s.where, "to declare it as meant: %expect " + displayName(g, owner) + " " +
                          displayName(g, c.terminal) + " .");
  }
}

void writeReport(const Grammar& g, const Analysis& a, std::ostream& out) {
  // A helper's name, with what it stands for in the grammar text.
  EbnfView view(g);
  auto name = [&](int n) {
    return g.at(n).helper ? g.at(n).name + ": " + view.describe(n) : g.at(n).name;
  };
  out << "FIRST and FOLLOW sets\n";
  for (int n : g.nonTerminals()) {
    out << "  " << name(n) << (a.nullable[n] ? "  (nullable)" : "") << "\n";
    out << "    FIRST:  " << terminalList(g, a.first[n]) << "\n";
    out << "    FOLLOW: " << terminalList(g, a.follow[n]) << "\n";
  }
  out << "Parse table\n";
  for (int n : g.nonTerminals()) {
    out << "  " << name(n) << "\n";
    // A non-terminal without a row in the table keeps its heading and prints no cells.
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

AnalysedGrammar compileGrammarText(std::string_view text, bool strict, Diagnostics& diagnostics) {
  AnalysedGrammar out;
  out.text = readGrammarText(text, diagnostics);
  // Errors already in diagnostics before the call also stop the analysis, since the whole
  // collection is asked.
  if (!diagnostics.hasErrors()) {
    const Grammar& g = out.text.grammar;
    out.analysis = analyze(g);
    Scanner scanner;
    std::string why;
    scanner.compile(out.text.scanner, &why);  // the reader has compiled it once already
    // Keywords are spelled by their own name; other terminals take a sample from the scanner,
    // which must therefore be compiled first.
    reportProblems(
        g, out.analysis, [&](int t) { return g.at(t).keyword ? g.at(t).name : scanner.sample(t); },
        strict, diagnostics, out.text.declared);
  }
  diagnostics.sortByLocation();
  return out;
}

}  // namespace synlib
