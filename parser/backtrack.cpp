#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>

#include "engine.h"

namespace synlib {

namespace {

struct StackNode {
  Entry entry;
  int parent;  // -1 below the bottom
};

struct NodeKey {
  PruleRHSymbol* element;
  Symbol* symbol;
  bool closing;
  int parent;
  bool operator==(const NodeKey& o) const {
    return element == o.element && symbol == o.symbol && closing == o.closing && parent == o.parent;
  }
};

struct NodeKeyHash {
  std::size_t operator()(const NodeKey& k) const {
    std::size_t h = std::hash<const void*>()(k.element);
    h = h * 1000003u ^ std::hash<const void*>()(k.symbol);
    h = h * 1000003u ^ static_cast<std::size_t>(k.parent) * 2654435761u;
    return h ^ (k.closing ? 0x9e3779b9u : 0);
  }
};

struct Choice {
  std::size_t position;
  int stack;  // the ambiguous non-terminal on top
  std::size_t logSize;
  std::vector<const ParseRule*> remaining;  // next alternative at the back
  StepCount steps;
  bool consumed;
};

class Run {
 public:
  Run(const LoadedGrammar& grammar, const std::vector<Token>& tokens, int endTerminal,
      int emptyTerminal, bool logging)
      : grammar(grammar),
        model(grammar.getModel()),
        tokens(tokens),
        endTerminal(endTerminal),
        emptyTerminal(emptyTerminal),
        logging(logging) {
    budget = backtrackBudgetFor(tokens.size());
    stepLimit = stepLimitFor(grammarSize(model), tokens.size());
  }

  // Runs the parse from `start` (with `end` below it). Answers false when
  // it was abandoned.
  bool parse(Symbol* start, Symbol* end) {
    stack = push(Entry{nullptr, end, false}, -1);
    stack = push(Entry{nullptr, start, false}, stack);
    while (true) {
      if (++steps > stepLimit) return abandon("the parse needs too many steps; stopped");
      maybeCompact();
      Entry top = nodes[stack].entry;
      int below = nodes[stack].parent;
      if (top.closing) {
        record(Event::kClose, top.element, top.symbol->getNumber(), 0);
        stack = below;
        continue;
      }
      int number = top.symbol->getNumber();
      int lookahead = tokens[position].terminal;
      if (number < kFirstNonTerminalNumber) {
        if (number == emptyTerminal) {
          stack = below;
          continue;
        }
        if (number == lookahead) {
          record(Event::kToken, top.element, number, position);
          if (number == endTerminal) return true;
          ++position;
          consumed = true;
          stack = below;
          continue;
        }
        if (!fail()) return !abandoned;
        continue;
      }
      const ParseCell* cell = grammar.getParseCell(number, lookahead);
      const ParseRule* rule = nullptr;
      if (cell != nullptr && !cell->ambiguous) {
        rule = cell->alternatives.front();
      } else if (cell != nullptr) {
        if (!dead.count(stateKey(position, stack))) {
          Choice c{position, stack, log.size(), cell->alternatives, steps, consumed};
          if (!c.remaining.empty()) {
            rule = c.remaining.back();
            c.remaining.pop_back();
            choices.push_back(std::move(c));
          }
        }
      }
      if (rule == nullptr) {
        if (!fail()) return !abandoned;
        continue;
      }
      expand(top, below, rule);
    }
  }

  std::vector<Event> log;
  std::size_t syntaxErrors = 0;
  bool abandoned = false;
  // The errors found, in order: token index and the stack at the failure.
  std::vector<BacktrackFailure> failures;

 private:
  int push(const Entry& e, int parent) {
    NodeKey key{e.element, e.symbol, e.closing, parent};
    // try_emplace makes a map node only for a new key; emplace would make
    // (and free) one on every push, most of which find their node.
    auto [found, inserted] = intern.try_emplace(key, static_cast<int>(nodes.size()));
    if (inserted) nodes.push_back(StackNode{e, parent});
    return found->second;
  }

  static std::uint64_t stateKey(std::size_t position, int stack) {
    return (static_cast<std::uint64_t>(position) << 32) ^ static_cast<std::uint32_t>(stack);
  }

  void record(Event::Kind kind, PruleRHSymbol* element, int symbol, std::size_t token) {
    if (logging) log.push_back(Event{kind, element, symbol, token});
  }

  void expand(const Entry& top, int below, const ParseRule* rule) {
    int s = below;
    if (leavesTrace(model, top.symbol->getNumber(), top.element)) {
      s = push(Entry{top.element, top.symbol, true}, s);
      record(Event::kOpen, top.element, top.symbol->getNumber(), position);
    }
    for (PruleRHSymbol* element : rule->pushed)
      s = push(Entry{element, element->getSymbol(), false}, s);
    stack = s;
  }

  // The current path failed: backtrack to the latest choice with an
  // alternative left, or report the furthest failure and recover. Answers
  // false when the parse is over.
  bool fail() {
    if (furthestStack < 0 || position > furthestPosition) {
      furthestPosition = position;
      furthestStack = stack;
      furthestTops.clear();
    }
    if (position == furthestPosition && furthestTops.size() < kMaxExpectations) {
      const Entry& top = nodes[stack].entry;
      bool known = std::any_of(furthestTops.begin(), furthestTops.end(),
                               [&](const Entry& e) { return e.symbol == top.symbol; });
      if (!known) furthestTops.push_back(top);
    }
    while (!choices.empty()) {
      Choice& c = choices.back();
      if (c.remaining.empty()) {
        dead.insert(stateKey(c.position, c.stack));
        choices.pop_back();
        continue;
      }
      undone += steps - c.steps;
      if (undone > budget) return abandon("too much backtracking in ambiguous cells; stopped");
      c.steps = steps;
      position = c.position;
      consumed = c.consumed;
      if (logging) log.resize(c.logSize);
      const ParseRule* rule = c.remaining.back();
      c.remaining.pop_back();
      expand(nodes[c.stack].entry, nodes[c.stack].parent, rule);
      return true;
    }
    return recover();
  }

  bool recover() {
    position = furthestPosition;
    stack = furthestStack;
    furthestStack = -1;
    logging = false;
    log.clear();
    if (syntaxErrors == 0 || consumed) {
      failures.push_back(BacktrackFailure{position, furthestTops, {}});
      ++syntaxErrors;
    }
    if (++recoveries > kMaxRecoveries) return abandon("too many syntax errors; stopped");
    if (position == lastRecovery && !consumed && tokens[position].terminal != endTerminal)
      ++position;
    lastRecovery = position;
    consumed = false;
    // The topmost stack entry that accepts each terminal.
    std::vector<int> accepts(kFirstNonTerminalNumber, -1);
    for (int n = stack; n >= 0; n = nodes[n].parent) {
      const Entry& e = nodes[n].entry;
      if (e.closing) continue;
      int number = e.symbol->getNumber();
      if (number < kFirstNonTerminalNumber) {
        if (number != emptyTerminal && accepts[number] < 0) accepts[number] = n;
        continue;
      }
      NonTerminalSymbol* nt = static_cast<NonTerminalSymbol*>(e.symbol);
      for (int p = 1; MtabPair* pair = nt->getMtab(p); ++p)
        if (pair->terminal < kFirstNonTerminalNumber && accepts[pair->terminal] < 0)
          accepts[pair->terminal] = n;
    }
    while (true) {
      int t = tokens[position].terminal;
      if (t > 0 && t < kFirstNonTerminalNumber && accepts[t] >= 0) {
        stack = accepts[t];
        return true;
      }
      if (t == endTerminal) return false;
      ++position;
    }
  }

  bool abandon(const std::string& why) {
    abandoned = true;
    failures.push_back(BacktrackFailure{position, {}, why});
    return false;
  }

  // Forgets stack nodes that nothing can reach any more, so that memory
  // follows the depth of the stack rather than the length of the input.
  void maybeCompact() {
    if (nodes.size() < compactAt) return;
    std::vector<int> remap(nodes.size(), -1);
    std::vector<int> roots{stack, furthestStack};
    for (const Choice& c : choices) roots.push_back(c.stack);
    std::vector<int> order;
    for (int root : roots)
      for (int n = root; n >= 0 && remap[n] == -1; n = nodes[n].parent) {
        remap[n] = -2;
        order.push_back(n);
      }
    std::sort(order.begin(), order.end());  // parents before children
    std::vector<StackNode> kept;
    kept.reserve(order.size());
    intern.clear();
    for (int n : order) {
      StackNode node = nodes[n];
      node.parent = node.parent >= 0 ? remap[node.parent] : -1;
      remap[n] = static_cast<int>(kept.size());
      intern.emplace(
          NodeKey{node.entry.element, node.entry.symbol, node.entry.closing, node.parent},
          remap[n]);
      kept.push_back(node);
    }
    nodes.swap(kept);
    stack = remap[stack];
    if (furthestStack >= 0) furthestStack = remap[furthestStack];
    for (Choice& c : choices) c.stack = remap[c.stack];
    std::unordered_set<std::uint64_t> keptDead;
    for (std::uint64_t key : dead) {
      int old = static_cast<int>(static_cast<std::uint32_t>(key));
      if (old < static_cast<int>(remap.size()) && remap[old] >= 0)
        keptDead.insert(stateKey(static_cast<std::size_t>(key >> 32), remap[old]));
    }
    dead.swap(keptDead);
    compactAt = std::max<std::size_t>(kCompactMinimum, 4 * nodes.size());
  }

  static constexpr std::size_t kCompactMinimum = 1 << 16;
  static constexpr std::size_t kMaxExpectations = 8;

  const LoadedGrammar& grammar;
  const Grammar& model;
  const std::vector<Token>& tokens;
  int endTerminal;
  int emptyTerminal;
  bool logging;

  std::vector<StackNode> nodes;
  std::unordered_map<NodeKey, int, NodeKeyHash> intern;
  int stack = -1;
  std::size_t position = 0;
  bool consumed = false;
  std::vector<Choice> choices;
  std::unordered_set<std::uint64_t> dead;
  std::size_t furthestPosition = 0;
  int furthestStack = -1;
  std::vector<Entry> furthestTops;
  StepCount steps = 0;
  StepCount stepLimit = 0;
  StepCount undone = 0;
  StepCount budget = 0;
  std::size_t recoveries = 0;
  std::size_t lastRecovery = static_cast<std::size_t>(-1);
  std::size_t compactAt = kCompactMinimum;
};

}  // namespace

BacktrackResult parseBacktracking(const LoadedGrammar& grammar, const std::vector<Token>& tokens,
                                  int endTerminal, int emptyTerminal, bool logging, Symbol* start,
                                  Symbol* end) {
  Run run(grammar, tokens, endTerminal, emptyTerminal, logging);
  run.parse(start, end);
  BacktrackResult result;
  result.log = std::move(run.log);
  result.syntaxErrors = run.syntaxErrors;
  result.abandoned = run.abandoned;
  result.failures = std::move(run.failures);
  return result;
}

}  // namespace synlib
