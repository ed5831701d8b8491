// synlib diff: what changed between two compiled grammars, in the terms a
// parser's user sees. Symbols are matched by name; an option, repetition
// or group by what it folds and the production it lies in (the helpers'
// own names and numbers are never shown to a parser's user, so their
// renumbering is no change); rules and cells by their text in grammar
// notation. For every added, removed or changed cell a shortest input that
// reaches it is given: its parse is what changed.
#include <algorithm>
#include <map>
#include <set>
#include <sstream>

#include "analysis.h"
#include "commands.h"
#include "ebnf.h"
#include "parser_driver.h"
#include "workbench.h"

namespace synlib {

namespace {

constexpr std::size_t kMaxInputTokens = 200;

// One side of the comparison, keyed by what the author wrote.
struct Side {
  // Held by reference, so the workbench must outlive the Side.
  const Workbench& w;
  EbnfView view;
  std::map<int, std::string> keyOf;  // non-terminal number -> key
  std::map<std::string, int> byKey;
  std::map<std::string, int> terminals;  // name -> number

  explicit Side(const Workbench& workbench) : w(workbench), view(workbench.loaded.getModel()) {
    const Grammar& g = w.loaded.getModel();
    for (int t : g.terminals()) terminals[g.at(t).name] = t;
    // A helper's key: its production and its place among that production's
    // helpers of its kind, in the order they are written.
    for (int n : g.nonTerminals()) {
      if (g.at(n).helper) continue;
      keyOf[n] = g.at(n).name;
      // Counted per production and per kind, so an option added to one production changes neither
      // the keys of its repetitions nor those of options elsewhere.
      std::map<HelperKind, int> counts;
      std::vector<int> todo{n};
      // A helper is listed once, when it has no key yet; without that test a repetition that
      // refers to itself would keep this loop running.
      while (!todo.empty()) {
        int m = todo.back();
        todo.pop_back();
        std::vector<int> inner;
        for (const Rule& r : g.at(m).rules)
          for (const Element& e : r.elements)
            if (isNonTerminalNumber(e.symbol) && g.has(e.symbol) && g.at(e.symbol).helper &&
                !keyOf.count(e.symbol)) {
              // The number is given when the helper is first met, so helpers directly in the
              // production come before nested ones: in `[a [b]] [c]` the two outer options are 1
              // and 2, and `[b]` is 3.
              HelperKind kind = view.kindOf(e.symbol);
              keyOf[e.symbol] = g.at(n).name +
                                (kind == HelperKind::kOption   ? " option "
                                 : kind == HelperKind::kRepeat ? " repetition "
                                                               : " group ") +
                                std::to_string(++counts[kind]);
              inner.push_back(e.symbol);
            }
        todo.insert(todo.end(), inner.rbegin(), inner.rend());
      }
    }
    for (int n : g.nonTerminals()) {
      if (!keyOf.count(n)) keyOf[n] = g.at(n).name;  // a helper no production uses
      byKey[keyOf[n]] = n;
    }
  }
  const Grammar& g() const { return w.loaded.getModel(); }
  // How a non-terminal is shown: a production by its name, a helper by
  // what it folds.
  std::string shown(int n) const { return view.describe(n); }
  // Rule `k` of `n` with every symbol by its name and every helper by its
  // key: equal on both sides when the parser does the same with it.
  std::string ruleKey(int n, int k) const {
    // A terminal num followed by a repetition in the production Expr gives `num@ <Expr repetition
    // 1>@ `. The expansion name follows the @, so renaming one changes the key even when the
    // symbols stay the same.
    std::string out;
    for (const Element& e : g().at(n).rules[k - 1].elements) {
      auto key = keyOf.find(e.symbol);
      out += (key != keyOf.end() ? "<" + key->second + ">" : g().at(e.symbol).name) + "@" +
             e.expansion + " ";
    }
    return out;
  }
  std::vector<std::string> rules(int n) const {
    std::vector<std::string> out;
    for (std::size_t k = 1; k <= g().at(n).rules.size(); ++k)
      out.push_back(ruleKey(n, static_cast<int>(k)));
    return out;
  }
  std::string ruleShown(int n, const std::string& key) const {
    // Rules are compared by key but printed in grammar notation, so the rule is searched for again
    // by its key. Of two rules with equal keys the first is shown; a key that matches none is
    // returned as it is.
    for (std::size_t k = 1; k <= g().at(n).rules.size(); ++k)
      if (ruleKey(n, static_cast<int>(k)) == key) return view.ruleText(n, static_cast<int>(k));
    return key;
  }
  // Cells by lookahead name: the texts of their rules in order.
  std::map<std::string, std::vector<std::string>> cells(int n) const {
    std::map<std::string, std::vector<std::string>> out;
    for (const LoadedTableCell& c : w.loaded.getTableCells(n)) {
      // inputThrough() finds a cell again by this same displayName text, so the two must use the
      // same naming.
      auto& texts = out[displayName(g(), c.terminal)];
      // The order of the alternatives is kept: the same rules in another order compare unequal,
      // since the order decides which one is tried first.
      for (int rule : c.rules) texts.push_back(ruleKey(n, rule));
    }
    return out;
  }
  std::multiset<std::string> expansions(int n) const {
    std::multiset<std::string> out;
    for (const Rule& r : g().at(n).rules)
      for (const Element& e : r.elements)
        if (!e.expansion.empty()) out.insert(e.expansion);
    return out;
  }
  // A shortest input through the cell of `n` on the terminal named `t`,
  // as text to parse; false when no input reaches the cell.
  bool inputThrough(int n, const std::string& t, std::string* text) const {
    for (const LoadedTableCell& c : w.loaded.getTableCells(n)) {
      if (displayName(g(), c.terminal) != t) continue;
      std::vector<int> input;
      // The input is sought through the cell's first rule; the other alternatives of an ambiguous
      // cell are not tried.
      if (!shortestInputThrough(g(), w.analysis, n, c.terminal, c.rules.front(), kMaxInputTokens,
                                &input))
        return false;
      text->clear();
      for (int s : input) {
        std::string word = g().at(s).keyword ? g().at(s).name : w.scanner.sample(s);
        *text +=
            (text->empty() ? "" : " ") + (word.empty() ? "<" + displayName(g(), s) + ">" : word);
      }
      return true;
    }
    return false;
  }
  // What parsing `input` gives: its tree, or its first message.
  std::string outcome(const std::string& input) const {
    ParseDriver driver(w.loaded, w.scanner);
    ParseOptions options;
    // Acceptance alone is not enough: both grammars may accept an input and build different trees,
    // which showInput() tells apart by comparing this function's text.
    options.buildTree = true;
    Diagnostics d;
    ParseOutcome parsed = driver.parse(input, options, d);
    if (!parsed.accepted) {
      // Sorted so that the message quoted is the earliest in the input rather than the first one
      // reported.
      d.sortByLocation();
      if (d.all().empty()) return "error";
      const Diagnostic& first = d.all().front();
      return "error: " + std::to_string(first.where.line) + ":" +
             std::to_string(first.where.column) + ": " + first.message;
    }
    std::ostringstream tree;
    writeTree(parsed.tree, g(), parsed.tokens, input, tree);
    return tree.str();
  }
};

class Report {
 public:
  explicit Report(std::ostream& out) : out(out) {}
  // The heading waits in `pending` until the section's first line(), so a section without changes
  // prints nothing and the next heading replaces it.
  void section(const char* name) { pending = name; }
  void line(char mark, const std::string& text) {
    if (pending != nullptr) out << pending << "\n";
    pending = nullptr;
    out << "  " << mark << " " << text << "\n";
    // This count decides runDiff's summary and status. detail() does not add to it or print a
    // waiting heading, so it belongs after the line() it explains.
    ++changes;
  }
  void detail(const std::string& text) { out << "      " << text << "\n"; }
  std::size_t changes = 0;

 private:
  std::ostream& out;
  const char* pending = nullptr;
};

// The input through a cell that changed, and how the two grammars parse it.
void showInput(Report& report, const Side& from, int n, const std::string& t, const Side& a,
               const Side& b) {
  // `from` must be the side that has the cell and `n` its number on that side; `a` and `b` are the
  // older and the newer grammar whichever of them that is.
  std::string input;
  if (!from.inputThrough(n, t, &input)) {
    report.detail("no input reaches it");
    return;
  }
  report.detail("input: " + (input.empty() ? std::string("(the empty input)") : input));
  std::string before = a.outcome(input), now = b.outcome(input);
  auto brief = [](const std::string& o) {
    return o.compare(0, 5, "error") == 0 ? o : std::string("parses");
  };
  // The order of these tests matters. brief() leaves an error whole, so two different errors still
  // differ after it; equal briefs past the first test therefore mean two parses with different
  // trees.
  if (before == now)
    report.detail(before.compare(0, 5, "error") == 0 ? "before and now: the same message"
                                                     : "before and now: the same tree");
  else if (brief(before) == brief(now))
    report.detail("before and now: parses, into another tree");
  else
    report.detail("before: " + brief(before) + "; now: " + brief(now));
}

std::string kindOf(const Grammar& g, int n) {
  if (isNonTerminalNumber(n)) return "non-terminal";
  return g.at(n).keyword ? "keyword" : "terminal";
}

}  // namespace

int runDiff(const DiffOptions& options, std::ostream& out, std::ostream& err) {
  std::unique_ptr<Workbench> older = loadWorkbench(options.older, err);
  std::unique_ptr<Workbench> newer = loadWorkbench(options.newer, err);
  // Tested after both loads, so the messages about the newer grammar are written even when the
  // older one failed.
  if (!older || !newer) return 2;
  Side a(*older), b(*newer);
  Report report(out);

  report.section("symbols");
  auto symbols = [](const Side& s) {
    std::map<std::string, int> out;
    // The numbers run over terminals and non-terminals alike, so one map by name holds both and
    // kindOf() tells them apart.
    for (int n = 1; n < kSlots; ++n)
      if (s.g().has(n) && !s.g().at(n).helper) out[s.g().at(n).name] = n;
    return out;
  };
  std::map<std::string, int> sa = symbols(a), sb = symbols(b);
  for (const auto& [name, n] : sa)
    if (!sb.count(name))
      report.line('-',
                  kindOf(a.g(), n) + " " + displayName(a.g(), n) + " (" + std::to_string(n) + ")");
  for (const auto& [name, n] : sb) {
    auto old = sa.find(name);
    if (old == sa.end()) {
      report.line('+',
                  kindOf(b.g(), n) + " " + displayName(b.g(), n) + " (" + std::to_string(n) + ")");
    } else if (old->second != n || a.g().at(old->second).keyword != b.g().at(n).keyword) {
      // A symbol that kept its name is still a change when its number or its keyword flag differs;
      // one that moved from 5 to 7 is printed with both numbers.
      report.line('~', kindOf(a.g(), old->second) + " " + displayName(a.g(), old->second) + " (" +
                           std::to_string(old->second) + ") is now " + kindOf(b.g(), n) + " " +
                           displayName(b.g(), n) + " (" + std::to_string(n) + ")");
    }
  }

  report.section("rules");
  // A key missing from the newer side loses all its rules here; the next loop handles the keys
  // that are new or on both sides.
  for (const auto& [key, n] : a.byKey)
    if (!b.byKey.count(key))
      for (const std::string& rule : a.rules(n))
        report.line('-', a.shown(n) + ": " + a.ruleShown(n, rule));
  for (const auto& [key, n] : b.byKey) {
    auto old = a.byKey.find(key);
    // `before` stays empty for a new key, so all its rules come out as added. The tests below ask
    // for membership, not position: rules that merely changed places give no line in this section,
    // while an edited rule gives a '-' and a '+'.
    std::vector<std::string> now = b.rules(n), before;
    if (old != a.byKey.end()) before = a.rules(old->second);
    for (const std::string& rule : before)
      if (std::find(now.begin(), now.end(), rule) == now.end())
        report.line('-', a.shown(old->second) + ": " + a.ruleShown(old->second, rule));
    for (const std::string& rule : now)
      if (std::find(before.begin(), before.end(), rule) == before.end())
        report.line('+', b.shown(n) + ": " + b.ruleShown(n, rule));
  }

  report.section("table cells");
  // The union of both sides' keys, so that a key found on one side alone is visited too, and a
  // shared one once.
  std::set<std::string> keys;
  for (const auto& [key, n] : a.byKey) keys.insert(key);
  for (const auto& [key, n] : b.byKey) keys.insert(key);
  for (const std::string& key : keys) {
    auto na = a.byKey.find(key), nb = b.byKey.find(key);
    std::map<std::string, std::vector<std::string>> ca, cb;
    if (na != a.byKey.end()) ca = a.cells(na->second);
    if (nb != b.byKey.end()) cb = b.cells(nb->second);
    std::set<std::string> lookaheads;
    for (const auto& [t, rules] : ca) lookaheads.insert(t);
    for (const auto& [t, rules] : cb) lookaheads.insert(t);
    for (const std::string& t : lookaheads) {
      auto before = ca.find(t), now = cb.find(t);
      if (before != ca.end() && now != cb.end() && before->second == now->second) continue;
      // A production may have different numbers in the two grammars, so rule texts must be looked
      // up with the side and the number they came from.
      auto shownRules = [](const Side& s, int n, const std::vector<std::string>& rules) {
        std::string out;
        for (const std::string& r : rules) out += (out.empty() ? "" : ", ") + s.ruleShown(n, r);
        return out;
      };
      // Each lookahead came from `ca` or `cb`, so when one lookup fails the other has succeeded,
      // and the iterator `na` or `nb` of that side is valid.
      if (now == cb.end()) {
        report.line('-', a.shown(na->second) + " on " + t + ": " +
                             shownRules(a, na->second, before->second));
        showInput(report, a, na->second, t, a, b);
      } else if (before == ca.end()) {
        report.line(
            '+', b.shown(nb->second) + " on " + t + ": " + shownRules(b, nb->second, now->second));
        showInput(report, b, nb->second, t, a, b);
      } else {
        report.line('~', b.shown(nb->second) + " on " + t + ": " +
                             shownRules(a, na->second, before->second) + " is now " +
                             shownRules(b, nb->second, now->second));
        // The cell exists on both sides here; the input is sought in the newer grammar.
        showInput(report, b, nb->second, t, a, b);
      }
    }
  }

  report.section("expansion names");
  for (const std::string& key : keys) {
    auto na = a.byKey.find(key), nb = b.byKey.find(key);
    std::multiset<std::string> ea, eb;
    if (na != a.byKey.end()) ea = a.expansions(na->second);
    if (nb != b.byKey.end()) eb = b.expansions(nb->second);
    std::vector<std::string> gone, added;
    // Multisets are sorted, as set_difference requires, and it respects counts: {x, x} against {x}
    // leaves one x in `gone`. A name in `gone` or `added` also proves that its side has the key,
    // so `na` or `nb` can be dereferenced below.
    std::set_difference(ea.begin(), ea.end(), eb.begin(), eb.end(), std::back_inserter(gone));
    std::set_difference(eb.begin(), eb.end(), ea.begin(), ea.end(), std::back_inserter(added));
    for (const std::string& e : gone) report.line('-', "@" + e + " in " + a.shown(na->second));
    for (const std::string& e : added) report.line('+', "@" + e + " in " + b.shown(nb->second));
  }

  report.section("scanner");
  const ScannerSpec &pa = older->spec, &pb = newer->spec;
  auto definitions = [](const Side& s, const ScannerSpec& p) {
    std::map<std::string, std::string> out;
    // Literals and patterns share one map by name, so a token that turns from a fixed text into a
    // pattern under the same name is reported as one '~' instead of a removal and an addition.
    for (const auto& l : p.literals) out[s.g().at(l.terminal).name] = "the text " + quote(l.text);
    for (const auto& t : p.patterns) out[t.name] = "/" + t.regex + "/";
    return out;
  };
  std::map<std::string, std::string> da = definitions(a, pa), db = definitions(b, pb);
  for (const auto& [name, text] : da)
    if (!db.count(name)) report.line('-', name + " = " + text);
  for (const auto& [name, text] : db) {
    auto old = da.find(name);
    if (old == da.end())
      report.line('+', name + " = " + text);
    else if (old->second != text)
      report.line('~', name + " = " + old->second + " is now " + text);
  }
  if (pa.whitespace != pb.whitespace)
    report.line('~', "whitespace " + quote(pa.whitespace) + " is now " + quote(pb.whitespace));
  // One line stands for line and block comments together, so however many of them differ the count
  // grows by 1.
  if (pa.lineComments != pb.lineComments || pa.blockComments != pb.blockComments)
    report.line('~', "the comments changed");

  if (report.changes == 0)
    out << "no changes a parser would notice\n";
  else
    out << report.changes << " change" << (report.changes == 1 ? "" : "s") << "\n";
  // Status 1 means here that changes were found; a grammar that could not be loaded has already
  // returned 2.
  return report.changes == 0 ? 0 : 1;
}

}  // namespace synlib
