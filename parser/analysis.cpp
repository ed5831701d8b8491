/*
 * Turns a grammar into the facts a predictive parser needs: nullable, FIRST and FOLLOW sets, a
 * rule table with its conflicts, useless symbols and left recursion, plus sample inputs. analyze
 * runs the passes over one shared Analysis, and computeSets has to come first because the table
 * and left-recursion passes read its sets. The set and length passes repeat until a full sweep
 * changes nothing. Example inputs come from shortest-path searches over parser contexts, whose
 * recorded steps are then replayed as terminals. Vectors are indexed directly by symbol number,
 * and 0 stands for no start symbol, no rule or no parent.
 */
#include "analysis.h"

#include <algorithm>
#include <limits>
#include <queue>
#include <set>

namespace synlib {

const char* conflictKindName(ConflictKind kind) {
  switch (kind) {
    case ConflictKind::kFirstFirst:
      return "FIRST/FIRST";
    case ConflictKind::kFirstFollow:
      return "FIRST/FOLLOW";
    case ConflictKind::kFollowFollow:
      return "FOLLOW/FOLLOW";
  }
  // Reached only when `kind` holds a value that the switch does not handle.
  return "";
}

// Gathers FIRST sets from left to right until an element that cannot vanish. With `from` at the
// end of the list the result is an empty set and `*isNullable` is true, which callers use to ask
// what follows a rule's last element. `isNullable` must not be null, as it is written on each way
// out. While computeSets is still running, the answer reflects only what has been found so far.
TerminalSet Analysis::firstOf(const std::vector<Element>& elements, std::size_t from,
                              bool* isNullable) const {
  TerminalSet out;
  for (std::size_t i = from; i < elements.size(); ++i) {
    int s = elements[i].symbol;
    if (s == kEmptyTerminal) continue;
    if (isTerminalNumber(s)) {
      out.set(s);
      *isNullable = false;
      return out;
    }
    out |= first[s];
    if (!nullable[s]) {
      *isNullable = false;
      return out;
    }
  }
  *isNullable = true;
  return out;
}

namespace {

using Length = unsigned long long;
constexpr Length kInfinite = std::numeric_limits<Length>::max();

// Saturating sum, so that kInfinite survives further additions: add(5, kInfinite) takes the first
// branch because 5 > 0, and add(kInfinite, 0) is a plain sum that stays kInfinite. Without the
// check an unreachable cost would wrap to a small one and win a comparison.
Length add(Length a, Length b) { return a > kInfinite - b ? kInfinite : a + b; }

// Two fixpoints in a fixed order: FOLLOW reads finished FIRST and nullable values, so it cannot be
// merged into the first loop. Both loops end because bits are only added, never cleared.
void computeSets(const Grammar& g, const std::vector<int>& nonTerminals, Analysis& a) {
  for (int t : g.terminals()) a.first[t].set(t);
  for (bool changed = true; changed;) {
    changed = false;
    for (int n : nonTerminals) {
      for (const Rule& r : g.at(n).rules) {
        bool nullable = false;
        TerminalSet f = a.firstOf(r.elements, 0, &nullable);
        // Tests for bits not yet in the set; setting `changed` without a new bit would keep the
        // loop running forever.
        if ((f & ~a.first[n]).any()) {
          a.first[n] |= f;
          changed = true;
        }
        if (nullable && !a.nullable[n]) {
          a.nullable[n] = 1;
          changed = true;
        }
      }
    }
  }
  // The end marker may follow the start symbol, and from there it spreads to whatever can end an
  // input.
  if (g.start != 0) a.follow[g.start].set(kEndTerminal);
  for (bool changed = true; changed;) {
    changed = false;
    for (int n : nonTerminals) {
      for (const Rule& r : g.at(n).rules) {
        // `trailer` holds what can come right after the element at hand, so the rule is read from
        // right to left. For N : A B 'c' with B nullable, B gets {c}; the trailer then becomes {c}
        // plus FIRST(B), and that goes into FOLLOW(A). If B were not nullable, A would get
        // FIRST(B) alone.
        TerminalSet trailer = a.follow[n];
        for (std::size_t i = r.elements.size(); i-- > 0;) {
          int s = r.elements[i].symbol;
          if (s == kEmptyTerminal) continue;
          if (isTerminalNumber(s)) {
            trailer.reset();
            trailer.set(s);
            continue;
          }
          if ((trailer & ~a.follow[s]).any()) {
            a.follow[s] |= trailer;
            changed = true;
          }
          if (a.nullable[s])
            trailer |= a.first[s];
          else
            trailer = a.first[s];
        }
      }
    }
  }
}

// Productive means able to derive some terminal text, and is worked out bottom-up from the
// terminals; reachable is a walk down from the start symbol. The two are independent, so a
// reachable symbol may still be unproductive.
void computeProductiveReachable(const Grammar& g, const std::vector<int>& nonTerminals,
                                Analysis& a) {
  for (int t : g.terminals()) a.productive[t] = 1;
  for (bool changed = true; changed;) {
    changed = false;
    for (int n : nonTerminals) {
      if (a.productive[n]) continue;
      for (const Rule& r : g.at(n).rules) {
        // An empty element list passes, so a rule without elements makes its non-terminal
        // productive. The has test must come first, as an undefined symbol has no entry worth
        // reading.
        bool all = std::all_of(r.elements.begin(), r.elements.end(), [&](const Element& e) {
          return g.has(e.symbol) && a.productive[e.symbol];
        });
        if (all) {
          a.productive[n] = 1;
          changed = true;
          break;
        }
      }
    }
  }
  // Without a start symbol nothing is marked reachable.
  if (g.start == 0) return;
  std::vector<int> todo{g.start};
  a.reachable[g.start] = 1;
  while (!todo.empty()) {
    int n = todo.back();
    todo.pop_back();
    for (const Rule& r : g.at(n).rules)
      for (const Element& e : r.elements)
        if (g.has(e.symbol) && !a.reachable[e.symbol]) {
          // Marking a symbol before pushing it keeps it from being queued twice, which is also
          // what ends the walk in a recursive grammar.
          a.reachable[e.symbol] = 1;
          if (isNonTerminalNumber(e.symbol)) todo.push_back(e.symbol);
        }
  }
}

// Calls `visit` with each terminal of `set` in ascending order.
template <class Visit>
void forEachTerminal(const TerminalSet& set, Visit visit) {
#if defined(__GLIBCXX__)
  // _Find_first and _Find_next are libstdc++ extensions that jump over clear bits and return the
  // set's size when none is left. The other branch visits the same terminals by testing each bit.
  for (std::size_t t = set._Find_first(); t < set.size(); t = set._Find_next(t))
    visit(static_cast<int>(t));
#else
  for (std::size_t t = 0; t < set.size(); ++t)
    if (set.test(t)) visit(static_cast<int>(t));
#endif
}

// Puts a rule in the column of each terminal in its FIRST set and, if the rule can vanish, of each
// terminal in the non-terminal's FOLLOW set. A column that ends up with two or more rules is a
// conflict.
void computeTable(const Grammar& g, const std::vector<int>& nonTerminals, Analysis& a) {
  // By terminal, for the non-terminal at hand: its rules' numbers, and
  // whether each came by the rule's FIRST set (else by FOLLOW). Emptied
  // again after each non-terminal, terminal by terminal.
  std::vector<std::vector<int>> cells(kFirstNonTerminalNumber);
  std::vector<std::vector<char>> viaFirst(kFirstNonTerminalNumber);
  TerminalSet used;
  for (int n : nonTerminals) {
    const auto& rules = g.at(n).rules;
    used.reset();
    for (std::size_t k = 0; k < rules.size(); ++k) {
      bool nullable = false;
      TerminalSet f = a.firstOf(rules[k].elements, 0, &nullable);
      TerminalSet all = f;
      if (nullable) all |= a.follow[n];
      all.reset(0);
      used |= all;
      forEachTerminal(all, [&](int t) {
        // Rules are visited in order and `all` is a set, so a column's rule numbers come out
        // ascending and without repeats. The two vectors are pushed together and stay parallel.
        cells[static_cast<std::size_t>(t)].push_back(static_cast<int>(k) + 1);
        viaFirst[static_cast<std::size_t>(t)].push_back(f.test(static_cast<std::size_t>(t)));
      });
    }
    auto& out = a.table[n];
    out.reserve(used.count());
    forEachTerminal(used, [&](int t) {
      std::vector<int>& ruleNumbers = cells[static_cast<std::size_t>(t)];
      std::vector<char>& first = viaFirst[static_cast<std::size_t>(t)];
      if (ruleNumbers.size() >= 2) {
        Conflict c;
        c.nonTerminal = n;
        c.terminal = t;
        c.rules = ruleNumbers;
        // A rule counts as FIRST even when the terminal is in FOLLOW too. With rules 1 and 2 in
        // the column, flags {1, 1} give kFirstFirst, {1, 0} give kFirstFollow and {0, 0} give
        // kFollowFollow.
        std::size_t firsts = static_cast<std::size_t>(std::count(first.begin(), first.end(), 1));
        c.kind = firsts == ruleNumbers.size() ? ConflictKind::kFirstFirst
                 : firsts > 0                 ? ConflictKind::kFirstFollow
                                              : ConflictKind::kFollowFollow;
        a.conflicts.push_back(std::move(c));
      }
      // The conflict above has its own copy of the rule numbers. The cell is stored for
      // conflicting columns as well, with all their rules, and in ascending order of terminal.
      out.push_back(TableCell{t, CellRules(ruleNumbers)});
      ruleNumbers.clear();  // its room stays for the next non-terminal
      first.clear();
    });
  }
}

void computeLeftRecursion(const Grammar& g, const std::vector<int>& nonTerminals, Analysis& a) {
  // Edge n -> m when m can stand first in a rule of n once the symbols
  // before it derive nothing.
  std::vector<std::vector<int>> edges(kSlots);
  for (int n : nonTerminals)
    for (const Rule& r : g.at(n).rules)
      for (const Element& e : r.elements) {
        int s = e.symbol;
        if (s == kEmptyTerminal) continue;
        if (!isNonTerminalNumber(s) || !g.has(s)) break;
        // For A : B C 'd' with B nullable and C not, A gets edges to B and to C, and the scan
        // stops there. A terminal or an undefined symbol also ends it, since nothing after it can
        // stand first.
        edges[n].push_back(s);
        if (!a.nullable[s]) break;
      }
  // Tarjan's strongly connected components, without recursion.
  std::vector<int> index(kSlots, -1), low(kSlots, 0), component(kSlots, -1);
  std::vector<char> onStack(kSlots, 0);
  std::vector<int> stack;
  int counter = 0, components = 0;
  for (int root : nonTerminals) {
    if (index[root] >= 0) continue;
    // Each entry is a node and the index of its next edge to try, which takes the place of a
    // recursive call's frame.
    std::vector<std::pair<int, std::size_t>> work{{root, 0}};
    index[root] = low[root] = counter++;
    stack.push_back(root);
    onStack[root] = 1;
    while (!work.empty()) {
      // These names refer into `work`, so they dangle once emplace_back below reallocates it; the
      // `continue` comes before any further use of them.
      auto& [n, next] = work.back();
      if (next < edges[n].size()) {
        int m = edges[n][next++];
        if (index[m] < 0) {
          index[m] = low[m] = counter++;
          stack.push_back(m);
          onStack[m] = 1;
          work.emplace_back(m, 0);
        } else if (onStack[m]) {
          // Only nodes still on the stack count. One already popped belongs to a finished
          // component, and taking its index would wrongly join the two.
          low[n] = std::min(low[n], index[m]);
        }
        continue;
      }
      // Nothing in n's subtree reaches an older node on the stack, so n and what lies above it
      // form one component.
      if (low[n] == index[n]) {
        int m;
        do {
          m = stack.back();
          stack.pop_back();
          onStack[m] = 0;
          component[m] = components;
        } while (m != n);
        ++components;
      }
      // `n` refers into the entry about to be popped, so its value is copied first and then used
      // to update the caller's low.
      int finished = n;
      work.pop_back();
      if (!work.empty()) low[work.back().first] = std::min(low[work.back().first], low[finished]);
    }
  }
  // One cycle per recursive component, from its lowest-numbered member.
  std::set<int> done;
  for (int n : nonTerminals) {
    int c = component[n];
    // `done` receives a component only once a cycle is reported. A component without a cycle is a
    // single node with no edge to itself, so it is never looked up again.
    if (done.count(c)) continue;
    // Breadth-first search from n back to n inside the component.
    std::vector<int> parent(kSlots, 0);
    std::queue<int> queue;
    queue.push(n);
    bool found = false;
    while (!queue.empty() && !found) {
      int m = queue.front();
      queue.pop();
      for (int next : edges[m]) {
        if (component[next] != c) continue;
        if (next == n) {
          // `parent` leads backwards. For n -> p -> m -> n the loop builds {n, m, p}, the reversal
          // after the first entry gives {n, p, m}, and the closing n completes it. A rule that
          // begins with its own non-terminal gives {n, n}. The walk ends because n itself never
          // gets a parent.
          std::vector<int> cycle{n};
          for (int s = m; s != n; s = parent[s]) cycle.push_back(s);
          std::reverse(cycle.begin() + 1, cycle.end());
          cycle.push_back(n);
          a.leftRecursion.push_back(std::move(cycle));
          found = true;
          break;
        }
        // 0 marks a node not yet seen. The first visit is by a shortest way, so the parent is not
        // replaced later.
        if (parent[next] == 0) {
          parent[next] = m;
          queue.push(next);
        }
      }
    }
    if (found) done.insert(c);
  }
}

// Shortest yields: the length of a shortest terminal text of every symbol
// and the rule that gives it.
struct Yields {
  // kInfinite for a symbol from which no terminal text can be derived.
  std::vector<Length> length;
  std::vector<int> rule;  // 1-based; 0 for none
};

// Lowers lengths from kInfinite until no rule gives a shorter text. A rule is recorded only on a
// strict improvement, which keeps the recorded rules from leading back to themselves: for A : A |
// 'x', rule 1 costs kInfinite at first and rule 2 gives 1; later rule 1 also costs 1, which is not
// less.
Yields computeYields(const Grammar& g, const std::vector<int>& nonTerminals) {
  Yields y{std::vector<Length>(kSlots, kInfinite), std::vector<int>(kSlots, 0)};
  for (int t : g.terminals()) y.length[t] = t == kEmptyTerminal || t == kEndTerminal ? 0 : 1;
  for (bool changed = true; changed;) {
    changed = false;
    for (int n : nonTerminals) {
      const auto& rules = g.at(n).rules;
      for (std::size_t k = 0; k < rules.size(); ++k) {
        Length total = 0;
        for (const Element& e : rules[k].elements)
          total = g.has(e.symbol) ? add(total, y.length[e.symbol]) : kInfinite;
        if (total < y.length[n]) {
          y.length[n] = total;
          y.rule[n] = static_cast<int>(k) + 1;
          changed = true;
        }
      }
    }
  }
  return y;
}

// Appends a shortest yield of `symbol` to `out`, up to `limit` terminals.
bool appendYield(const Grammar& g, const Yields& y, int symbol, std::vector<int>* out,
                 std::size_t limit) {
  // An explicit stack instead of recursion, so deep nesting does not use up the call stack.
  std::vector<int> todo{symbol};
  while (!todo.empty()) {
    int s = todo.back();
    todo.pop_back();
    // A symbol whose shortest text is empty adds nothing; not expanding it
    // keeps the walk proportional to the text it writes.
    if (y.length[s] == 0) continue;
    if (isTerminalNumber(s)) {
      // The limit applies to the whole of `out`, including what earlier calls wrote. On false, the
      // text up to the limit stays in `out`, and findExamples keeps it as a cut example.
      if (out->size() >= limit) return false;
      out->push_back(s);
      continue;
    }
    // Requires a finite length for `symbol`; otherwise y.rule is 0 and the index is out of range.
    // Callers ensure this by recording only steps of finite cost.
    const auto& elements = g.at(s).rules[y.rule[s] - 1].elements;
    // Pushed in reverse so that the leftmost element is popped and written first.
    for (std::size_t i = elements.size(); i-- > 0;) todo.push_back(elements[i].symbol);
  }
  return true;
}

// Shortest inputs that bring each non-terminal to the top of the parser's
// stack with lookahead `t`: a Dijkstra search over states (non-terminal,
// whether what lies below it on the stack can begin with t).
void findExamples(const Grammar& g, const Yields& y, Analysis& a, int t,
                  std::vector<Conflict*>& conflicts) {
  // State 2 * n + 1 means that t can come right after n in this context, and 2 * n that this is
  // not known. The cost is the number of terminals read before n is on top.
  const int states = 2 * kSlots;
  // How a state was reached: the state before it, the 1-based rule expanded there and the index of
  // the element that became the new top.
  struct Step {
    int from = -1;
    int rule = 0;
    std::size_t position = 0;
  };
  std::vector<Length> distance(states, kInfinite);
  std::vector<Step> via(states);
  using Entry = std::pair<Length, int>;
  std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> queue;
  int origin = 2 * g.start + (t == kEndTerminal ? 1 : 0);
  distance[origin] = 0;
  queue.push({0, origin});
  while (!queue.empty()) {
    auto [d, state] = queue.top();
    queue.pop();
    // Queue entries are not updated in place, so a state may be queued several times; one whose
    // cost has since been lowered is stale.
    if (d != distance[state]) continue;
    int n = state / 2;
    bool below = state % 2;
    const auto& rules = g.at(n).rules;
    for (std::size_t k = 0; k < rules.size(); ++k) {
      const auto& elements = rules[k].elements;
      Length prefix = 0;
      for (std::size_t i = 0; i < elements.size() && prefix != kInfinite; ++i) {
        int s = elements[i].symbol;
        if (isNonTerminalNumber(s) && g.has(s)) {
          bool nullable = false;
          bool starts = a.firstOf(elements, i + 1, &nullable).test(t);
          // t can follow s when the rest of the rule can begin with t, or when the rest can vanish
          // and t could already follow n. In N : s 'c' with t = c the first holds; in N : s the
          // answer is that of n.
          int next = 2 * s + ((starts || (nullable && below)) ? 1 : 0);
          Length total = add(d, prefix);
          if (total < distance[next]) {
            distance[next] = total;
            via[next] = Step{state, static_cast<int>(k) + 1, i};
            queue.push({total, next});
          }
        }
        // A prefix that cannot be completed makes the loop stop, as the parser could never get
        // past it to a later element.
        prefix = g.has(s) ? add(prefix, y.length[s]) : kInfinite;
      }
    }
  }
  for (Conflict* c : conflicts) {
    int n = c->nonTerminal;
    // A context where t may also follow n shows both sides of a conflict
    // that involves FOLLOW; a FIRST/FIRST conflict shows in any context.
    int target = 2 * n + 1;
    bool anyContext = c->kind == ConflictKind::kFirstFirst || distance[target] == kInfinite;
    // The comparison is strict, so on a tie the context where t may follow is kept.
    if (anyContext && a.first[n].test(t) && distance[2 * n] < distance[target]) target = 2 * n;
    if (distance[target] == kInfinite) continue;
    c->reachable = true;
    // Walk back to the start, then write the prefixes out in order.
    std::vector<Step> path;
    // The walk stops at `origin`, whose cost of 0 cannot be beaten, so its `via` entry is never
    // set. If the target is the origin itself, the path is empty and the example is just t.
    for (int s = target; s != origin; s = via[s].from) path.push_back(via[s]);
    bool complete = true;
    for (std::size_t p = path.size(); p-- > 0 && complete;) {
      const auto& elements = g.at(path[p].from / 2).rules[path[p].rule - 1].elements;
      for (std::size_t i = 0; i < path[p].position && complete; ++i)
        complete = appendYield(g, y, elements[i].symbol, &c->example, kMaxExampleTokens);
    }
    c->exampleCut = !complete;
    // The lookahead is added even after a cut, so an example may hold one terminal more than
    // kMaxExampleTokens.
    c->example.push_back(t);
  }
}

}  // namespace

Analysis analyze(const Grammar& g) {
  Analysis a;
  a.nullable.assign(kSlots, 0);
  a.first.assign(kSlots, TerminalSet());
  a.follow.assign(kSlots, TerminalSet());
  a.productive.assign(kSlots, 0);
  a.reachable.assign(kSlots, 0);
  std::vector<int> nonTerminals = g.nonTerminals();
  computeSets(g, nonTerminals, a);
  computeProductiveReachable(g, nonTerminals, a);
  computeTable(g, nonTerminals, a);
  computeLeftRecursion(g, nonTerminals, a);
  if (g.start != 0 && !a.conflicts.empty()) {
    Yields y = computeYields(g, nonTerminals);
    std::map<int, std::vector<Conflict*>> byTerminal;
    // Pointers into a.conflicts stay valid because the table pass is over and nothing is added to
    // it from here on. Grouping by terminal lets one search serve all conflicts on that lookahead.
    for (Conflict& c : a.conflicts) byTerminal[c.terminal].push_back(&c);
    for (auto& [t, list] : byTerminal) findExamples(g, y, a, t, list);
  }
  return a;
}

std::string cycleText(const Grammar& g, const std::vector<int>& cycle) {
  std::string out;
  // The cycle repeats its first member at the end, so {n, m, n} prints three names joined by two
  // arrows.
  for (int n : cycle) out += (out.empty() ? "" : " -> ") + displayName(g, n);
  return out;
}

namespace {

// Shortest yields that begin with one terminal: for each symbol the length
// of a shortest text it derives that begins with the terminal, and the
// rule and the element of that rule that begins it (the elements before it
// derive nothing).
struct LeadingYields {
  std::vector<Length> length;
  std::vector<int> rule;        // 1-based; 0 for none
  std::vector<std::size_t> at;  // the leading element's index in the rule
};

Length spanLength(const Grammar& g, const Yields& y, const std::vector<Element>& e,
                  std::size_t from, std::size_t to) {
  Length total = 0;
  for (std::size_t i = from; i < to; ++i)
    total = g.has(e[i].symbol) ? add(total, y.length[e[i].symbol]) : kInfinite;
  return total;
}

// Tries each element as the one that begins with the terminal, adding the shortest text of what
// comes after it. For A 't' where A can vanish but cannot begin with t, index 0 costs kInfinite
// and index 1 costs 1, so `*at` becomes 1. `*at` is left alone when the result is kInfinite, so
// check that before using it.
Length leadingSpan(const Grammar& g, const Yields& y, const LeadingYields& lead,
                   const std::vector<Element>& e, std::size_t from, std::size_t to,
                   std::size_t* at) {
  Length best = kInfinite;
  for (std::size_t i = from; i < to && g.has(e[i].symbol); ++i) {
    Length here = add(lead.length[e[i].symbol], spanLength(g, y, e, i + 1, to));
    if (here < best) {
      best = here;
      *at = i;
    }
    if (y.length[e[i].symbol] != 0) break;  // what comes before the lead must derive nothing
  }
  return best;
}

// The same fixpoint as computeYields, with the given terminal as the only symbol that starts out
// with a finite length. Here too, strict improvement keeps the recorded leads from forming a loop,
// on which appendLeading's recursion depends.
LeadingYields computeLeading(const Grammar& g, const Yields& y, int t) {
  LeadingYields lead{std::vector<Length>(kSlots, kInfinite), std::vector<int>(kSlots, 0),
                     std::vector<std::size_t>(kSlots, 0)};
  lead.length[t] = 1;
  std::vector<int> nonTerminals = g.nonTerminals();
  for (bool changed = true; changed;) {
    changed = false;
    for (int n : nonTerminals) {
      const auto& rules = g.at(n).rules;
      for (std::size_t k = 0; k < rules.size(); ++k) {
        std::size_t at = 0;
        Length here = leadingSpan(g, y, lead, rules[k].elements, 0, rules[k].elements.size(), &at);
        if (here < lead.length[n]) {
          lead.length[n] = here;
          lead.rule[n] = static_cast<int>(k) + 1;
          lead.at[n] = at;
          changed = true;
        }
      }
    }
  }
  return lead;
}

bool appendSpan(const Grammar& g, const Yields& y, const std::vector<Element>& e, std::size_t from,
                std::size_t to, std::vector<int>* out, std::size_t limit) {
  for (std::size_t i = from; i < to; ++i)
    if (!appendYield(g, y, e[i].symbol, out, limit)) return false;
  return true;
}

// Appends a shortest text of `symbol` that begins with the lead's terminal.
bool appendLeading(const Grammar& g, const Yields& y, const LeadingYields& lead, int symbol,
                   std::vector<int>* out, std::size_t limit) {
  if (isNonTerminalNumber(symbol)) {
    // Needs a finite lead length for `symbol`, as rule 0 would index before the first rule.
    // Elements ahead of `at` are left out because their shortest text is empty.
    const auto& e = g.at(symbol).rules[lead.rule[symbol] - 1].elements;
    std::size_t at = lead.at[symbol];
    // The elements after the lead go after its text: write that first into
    // a piece of its own, then this one's tail.
    std::vector<int> tail;
    if (!appendSpan(g, y, e, at + 1, e.size(), &tail, limit)) return false;
    std::vector<int> head;
    if (!appendLeading(g, y, lead, e[at].symbol, &head, limit)) return false;
    if (out->size() + head.size() + tail.size() > limit) return false;
    out->insert(out->end(), head.begin(), head.end());
    out->insert(out->end(), tail.begin(), tail.end());
    return true;
  }
  if (out->size() >= limit) return false;
  out->push_back(symbol);
  return true;
}

}  // namespace

// Builds a complete input that makes the parser choose `rule` for `nonTerminal` on seeing
// `terminal`. It returns false when the rule does not exist, cannot be chosen on that terminal,
// has no finite context, or needs more than `limit` terminals. On false, `*input` may hold a
// partial text. `terminal` must be a valid terminal number, since it is used as an index.
bool shortestInputThrough(const Grammar& g, const Analysis& a, int nonTerminal, int terminal,
                          int rule, std::size_t limit, std::vector<int>* input) {
  input->clear();
  if (g.start == 0 || !g.has(nonTerminal) || !isNonTerminalNumber(nonTerminal) || rule < 1 ||
      static_cast<std::size_t>(rule) > g.at(nonTerminal).rules.size())
    return false;
  std::vector<int> nonTerminals = g.nonTerminals();
  Yields y = computeYields(g, nonTerminals);
  LeadingYields lead = computeLeading(g, y, terminal);
  const auto& ruleElements = g.at(nonTerminal).rules[rule - 1].elements;
  bool ruleNullable = false;
  bool viaFirst =
      a.firstOf(ruleElements, 0, &ruleNullable).test(static_cast<std::size_t>(terminal));
  // The terminal must begin the rule's own text or, if the rule can vanish, come after it;
  // otherwise the table has no such choice.
  if (!viaFirst && !ruleNullable) return false;

  // Dijkstra over states (non-terminal, whether what follows it begins
  // with the terminal), the cost being the length of the text around it.
  struct Step {
    int from = -1;
    int rule = 0;
    std::size_t position = 0;
    bool leading = false;  // the rest of the rule was made to begin with the terminal
  };
  const int states = 2 * kSlots;
  std::vector<Length> distance(states, kInfinite);
  std::vector<Step> via(states);
  using Entry = std::pair<Length, int>;
  std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> queue;
  int origin = 2 * g.start + (terminal == kEndTerminal ? 1 : 0);
  distance[origin] = 0;
  queue.push({0, origin});
  while (!queue.empty()) {
    // (Copies, not bindings: the lambda below captures them.)
    const Length d = queue.top().first;
    const int state = queue.top().second;
    queue.pop();
    if (d != distance[state]) continue;
    int n = state / 2;
    bool follows = state % 2;
    const auto& rules = g.at(n).rules;
    for (std::size_t k = 0; k < rules.size(); ++k) {
      const auto& e = rules[k].elements;
      for (std::size_t i = 0; i < e.size(); ++i) {
        int s = e[i].symbol;
        if (!isNonTerminalNumber(s) || !g.has(s)) continue;
        Length before = spanLength(g, y, e, 0, i);
        // Later positions include the same underivable element in their prefix, so the rest of the
        // rule is skipped.
        if (before == kInfinite) break;
        Length plain = spanLength(g, y, e, i + 1, e.size());
        std::size_t at = 0;
        Length leading = leadingSpan(g, y, lead, e, i + 1, e.size(), &at);
        // Unlike findExamples, the cost counts the text on both sides of s, because the result is
        // a whole input and not just a prefix.
        auto relax = [&](Length rest, bool nextFollows, bool made) {
          Length total = add(add(d, before), rest);
          int next = 2 * s + (nextFollows ? 1 : 0);
          if (rest == kInfinite || total >= distance[next]) return;
          distance[next] = total;
          via[next] = Step{state, static_cast<int>(k) + 1, i, made};
          queue.push({total, next});
        };
        // Each position offers two steps. The plain one takes the shortest rest and passes
        // `follows` on only if that rest is empty; the leading one pays for a rest that begins
        // with the terminal and so always lands in a follows state.
        relax(plain, follows && plain == 0, false);
        relax(leading, true, true);
      }
    }
  }
  int target = 2 * nonTerminal + 1;
  // Only the surrounding text is compared. The state without the terminal behind it will do only
  // if the rule itself can begin with the terminal.
  if (viaFirst && distance[2 * nonTerminal] < distance[target]) target = 2 * nonTerminal;
  if (distance[target] == kInfinite) return false;

  std::vector<Step> path;
  for (int s = target; s != origin; s = via[s].from) path.push_back(via[s]);
  std::vector<std::vector<int>> tails;  // innermost last
  // Goes from the start symbol inwards, writing the text before each step straight to `input` and
  // setting aside the text after it.
  for (std::size_t p = path.size(); p-- > 0;) {
    const auto& e = g.at(path[p].from / 2).rules[path[p].rule - 1].elements;
    if (!appendSpan(g, y, e, 0, path[p].position, input, limit)) return false;
    std::vector<int> tail;
    bool made = path[p].leading
                    ? [&] {
                        std::size_t at = 0;
                        // Step does not keep the index of the leading element, so it is worked out
                        // again; the same tables give the same answer.
                        leadingSpan(g, y, lead, e, path[p].position + 1, e.size(), &at);
                        return appendSpan(g, y, e, path[p].position + 1, at, &tail, limit) &&
                               appendLeading(g, y, lead, e[at].symbol, &tail, limit) &&
                               appendSpan(g, y, e, at + 1, e.size(), &tail, limit);
                      }()
                    : appendSpan(g, y, e, path[p].position + 1, e.size(), &tail, limit);
    if (!made) return false;
    tails.push_back(std::move(tail));
  }
  // The rule has to produce the terminal itself when nothing behind it does, or when it cannot
  // vanish. In the remaining case it derives nothing, and the terminal comes from the text that
  // follows.
  if (target % 2 == 0 || (viaFirst && !ruleNullable)) {
    std::size_t at = 0;
    if (leadingSpan(g, y, lead, ruleElements, 0, ruleElements.size(), &at) == kInfinite)
      return false;
    if (!appendSpan(g, y, ruleElements, 0, at, input, limit) ||
        !appendLeading(g, y, lead, ruleElements[at].symbol, input, limit) ||
        !appendSpan(g, y, ruleElements, at + 1, ruleElements.size(), input, limit))
      return false;
  }
  // Innermost tails go first. With S : 'a' A 'b' and A : 'c' B 'd', where B derives nothing,
  // `input` is a c and the tails are {b}, {d}; reading them backwards gives a c d b.
  for (std::size_t p = tails.size(); p-- > 0;) {
    if (input->size() + tails[p].size() > limit) return false;
    input->insert(input->end(), tails[p].begin(), tails[p].end());
  }
  return true;
}

}  // namespace synlib
