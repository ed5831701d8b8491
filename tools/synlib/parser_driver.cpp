#include "parser_driver.h"

#include <synlib.h>
#include <synlib/expand.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <limits>
#include <unordered_map>
#include <unordered_set>

#include "noinline.h"

namespace synlibtool {

// --- Checks before parsing ---

std::vector<MissingExpansion> resolveExpansions(const LoadedGrammar& grammar, DllDesc* library,
                                                std::size_t* resolved) {
  std::vector<MissingExpansion> missing;
  *resolved = 0;
  for (int n = kFirstNonTerminalNumber; n < kSlots; ++n) {
    NonTerminalSymbol* nt = grammar.getNonTerminal(n);
    if (nt == nullptr) continue;
    for (int k = 1; ProdRule* rule = nt->getPrule(k); ++k) {
      int position = 0;
      rule->getRHS()->forEach([&](PruleRHSymbol* element) {
        ++position;
        if (element == nullptr || !element->hasExpansion()) return true;
        void* address = nullptr;
        if (element->getExpandFunction(library, address) == 0 && address != nullptr) {
          ++*resolved;
          return true;
        }
        char name[kMaxNameLength + 1];
        element->getExpansion(name);
        missing.push_back(MissingExpansion{n, k, position, name});
        return true;
      });
    }
  }
  return missing;
}

bool checkParseable(const LoadedGrammar& grammar, const ScannerSpec& scanner,
                    const Analysis& analysis, Diagnostics& diagnostics) {
  const Grammar& g = grammar.getModel();
  std::size_t before = diagnostics.errorCount();
  if (g.start == 0) diagnostics.error({}, "the grammar has no non-terminal to start from");
  auto terminal = [&](int number, const char* what) {
    if (g.has(number) && isTerminalNumber(number)) return true;
    diagnostics.error({}, std::string("the scanner's ") + what + " " + std::to_string(number) +
                              " is no terminal of the grammar");
    return false;
  };
  terminal(scanner.endTerminal, "end terminal");
  if (g.has(scanner.emptyTerminal) || scanner.emptyTerminal != kEmptyTerminal)
    terminal(scanner.emptyTerminal, "empty terminal");
  for (const auto& l : scanner.literals)
    if (terminal(l.terminal, "literal") && g.at(l.terminal).keyword)
      diagnostics.error({}, "the scanner's literal " + std::to_string(l.terminal) +
                                " is a keyword of the grammar");
  for (const auto& p : scanner.patterns) {
    if (!terminal(p.terminal, "pattern")) continue;
    if (g.at(p.terminal).name != p.name)
      diagnostics.error({}, "the scanner's pattern " + std::to_string(p.terminal) + " is named " +
                                p.name + ", the grammar's terminal " + g.at(p.terminal).name);
  }
  for (const auto& cycle : analysis.leftRecursion)
    diagnostics.error(
        {}, "left recursion: " + cycleText(g, cycle) + "; a predictive parser can't use it");
  return diagnostics.errorCount() == before;
}

// --- The parse ---

namespace {

struct Entry {
  PruleRHSymbol* element;  // null for the start symbol and the end of the input
  Symbol* symbol;
  bool closing;  // the marker that ends a non-terminal's expansion
};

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

struct Event {
  enum Kind : unsigned char { kOpen, kToken, kClose } kind;
  PruleRHSymbol* element;
  int symbol;
  std::size_t token;
};

struct Choice {
  std::size_t position;
  int stack;  // the ambiguous non-terminal on top
  std::size_t logSize;
  std::vector<ProdRule*> remaining;  // next alternative at the back
  std::size_t steps;
  bool consumed;
};

// Whether expanding non-terminal `number` at `element` (null for the start
// symbol) leaves a trace, an opening and a closing event: a helper
// non-terminal without an expansion function leaves none, so that
// repetitions don't deepen the stack and the tree gets no node for it.
bool leavesTrace(const Grammar& model, int number, const PruleRHSymbol* element) {
  return !model.at(number).helper || (element != nullptr && element->hasExpansion());
}

// The measure of a grammar that bounds the steps of a parse.
std::size_t grammarSize(const Grammar& model) {
  std::size_t size = 16;
  for (int n : model.nonTerminals()) {
    size += 1;
    for (const Rule& r : model.at(n).rules) size += r.elements.size();
  }
  return size;
}

// The steps a parse of `tokens` tokens may take: a bound that no parse
// without left recursion reaches, plus the backtracking budget.
std::size_t stepLimitFor(std::size_t grammarSize, std::size_t tokens) {
  return (tokens + 1) * (4 * grammarSize + 64) + kBacktrackBase + kBacktrackPerToken * tokens;
}

class Run {
 public:
  Run(const Grammar& model, const std::vector<Token>& tokens, int endTerminal, int emptyTerminal,
      bool logging)
      : model(model),
        tokens(tokens),
        endTerminal(endTerminal),
        emptyTerminal(emptyTerminal),
        logging(logging) {
    budget = kBacktrackBase + kBacktrackPerToken * tokens.size();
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
      NonTerminalSymbol* nt = static_cast<NonTerminalSymbol*>(top.symbol);
      ProdRule* rule = nt->lookupMTab(static_cast<unsigned short>(lookahead));
      if (rule != nullptr && rule->isAmbiguous()) {
        if (dead.count(stateKey(position, stack))) {
          rule = nullptr;
        } else {
          List<ProdRule, 5> alternatives;
          Choice c{position, stack, log.size(), {}, steps, consumed};
          if (!static_cast<AmbiguousProdRule*>(rule)->addRulesInRevTo(alternatives))
            return abandon("out of memory");
          ProdRule* alternative = nullptr;
          alternatives.start();
          while (alternatives.next(&alternative))
            if (alternative != nullptr) c.remaining.push_back(alternative);
          rule = nullptr;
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
  struct Failure {
    std::size_t position;
    std::vector<Entry> tops;  // what the paths that got furthest wanted
    std::string why;          // set for an abandoned parse
  };
  std::vector<Failure> failures;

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

  void expand(const Entry& top, int below, ProdRule* rule) {
    int s = below;
    if (leavesTrace(model, top.symbol->getNumber(), top.element)) {
      s = push(Entry{top.element, top.symbol, true}, s);
      record(Event::kOpen, top.element, top.symbol->getNumber(), position);
    }
    rule->end();
    PruleRHSymbol* element = nullptr;
    while (rule->back(&element))
      if (element != nullptr && !element->isMarker())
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
      ProdRule* rule = c.remaining.back();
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
      failures.push_back(Failure{position, furthestTops, {}});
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
    failures.push_back(Failure{position, {}, why});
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
  std::size_t steps = 0;
  std::size_t stepLimit = 0;
  std::size_t undone = 0;
  std::size_t budget = 0;
  std::size_t recoveries = 0;
  std::size_t lastRecovery = static_cast<std::size_t>(-1);
  std::size_t compactAt = kCompactMinimum;
};

}  // namespace

// --- The fast path ---

// The grammar as the fast path reads it. A stack entry is a code: a
// terminal's number (positive), or for a non-terminal -(2 * row + traced)
// - 1, where row is the offset of its row in `cells` and traced tells that
// its expansion leaves a trace (an opening and a closing event). Columns
// are the lookaheads that some table names, numbered densely, plus one
// that no cell fills, for every other terminal.
struct FastParseTables {
  static constexpr std::size_t kCopied = 4;  // pushed entries copied as one block

  // What one cell tells: the rule to apply, ready to run. The rule's first
  // element is taken at once rather than pushed; the others are pushed from
  // the last to the first (markers and the empty terminal, which the
  // backtracking parse pops unseen, are left out).
  struct FastCell {
    std::int32_t head = 0;      // the first element's code; 0 for an empty rule
    std::int32_t headId = 0;    // its index in elements
    std::int32_t pushed = -1;   // entries pushed; -1: no rule, or an ambiguous cell
    std::uint32_t steps = 0;    // the backtracking parse's steps for the expansion and its empties
    std::uint32_t entries = 0;  // where the pushed codes begin in `program` (their
                                // element indexes follow them)
  };
  struct FastElement {
    std::int32_t code;
    int symbol;
    PruleRHSymbol* element;  // null for the start and the end entry
  };

  std::vector<FastCell> cells;         // by row, then column
  std::vector<std::int32_t> columnOf;  // terminal -> column
  std::vector<std::int32_t> program;   // the pushed entries, padded for block copies
  std::vector<FastElement> elements;   // [0] the start entry, [1] the end entry
  std::size_t columns = 0;
  std::size_t maxPush = 0;
  std::size_t measure = 0;  // grammarSize of the model
  int endTerminal = 0;

  // Reads what the fast path needs from the loaded grammar; null when it
  // can't run on it.
  static std::shared_ptr<const FastParseTables> make(const LoadedGrammar& grammar, int endTerminal,
                                                     int emptyTerminal);
};

std::shared_ptr<const FastParseTables> FastParseTables::make(const LoadedGrammar& grammar,
                                                             int endTerminal, int emptyTerminal) {
  const Grammar& model = grammar.getModel();
  Symbol* start = model.start != 0 ? grammar.getSymbol(model.start) : nullptr;
  Symbol* end = grammar.getSymbol(endTerminal);
  if (start == nullptr || end == nullptr || endTerminal == emptyTerminal) return nullptr;
  auto tables = std::make_shared<FastParseTables>();
  FastParseTables& t = *tables;
  t.measure = grammarSize(model);
  t.endTerminal = endTerminal;

  // The rows: every non-terminal that the start symbol's rules reach, in
  // the order they are met, each with the lookaheads of its table. lookupMTab
  // answers for each lookahead what the backtracking parse would get (an
  // entry that the walk of the table missed only sends the parse to the
  // backtracking driver).
  std::unordered_map<Symbol*, std::size_t> rowOf;
  std::vector<NonTerminalSymbol*> rows;
  struct TableEntry {
    std::size_t row;
    unsigned terminal;
    ProdRule* rule;  // null for an ambiguous cell
  };
  std::vector<TableEntry> entries;
  std::unordered_map<ProdRule*, std::vector<PruleRHSymbol*>> rhsOf;  // pushed order
  std::vector<ProdRule*> unread;
  std::vector<std::int32_t> columnOf(kFirstNonTerminalNumber, -1);
  auto addRow = [&](Symbol* symbol) {
    if (rowOf.try_emplace(symbol, rows.size()).second)
      rows.push_back(static_cast<NonTerminalSymbol*>(symbol));
  };
  auto reach = [&](Symbol* symbol) {
    const int number = symbol->getNumber();
    if (number >= kFirstNonTerminalNumber && number < kSlots) addRow(symbol);
    return number > 0 && number < kSlots;
  };
  if (!reach(start) || !reach(end)) return nullptr;
  for (std::size_t next = 0; next < rows.size() || !unread.empty();) {
    if (!unread.empty()) {
      ProdRule* rule = unread.back();
      unread.pop_back();
      std::vector<PruleRHSymbol*>& rhs = rhsOf[rule];
      rule->end();
      PruleRHSymbol* element = nullptr;
      while (rule->back(&element))
        if (element != nullptr && !element->isMarker()) {
          if (!reach(element->getSymbol())) return nullptr;
          rhs.push_back(element);
        }
      continue;
    }
    NonTerminalSymbol* nt = rows[next];
    for (int position = 1; MtabPair* pair = nt->getMtab(position); ++position) {
      const unsigned terminal = pair->terminal;
      if (terminal >= kFirstNonTerminalNumber) continue;
      ProdRule* rule = nt->lookupMTab(static_cast<unsigned short>(terminal));
      if (rule == nullptr) continue;
      if (rule->isAmbiguous()) rule = nullptr;
      if (columnOf[terminal] < 0) columnOf[terminal] = static_cast<std::int32_t>(t.columns++);
      entries.push_back(TableEntry{next, terminal, rule});
      if (rule != nullptr && rhsOf.try_emplace(rule).second) unread.push_back(rule);
    }
    ++next;
  }
  // The last column is the one that no cell fills.
  const std::int32_t none = static_cast<std::int32_t>(t.columns++);
  for (std::int32_t& column : columnOf)
    if (column < 0) column = none;
  t.columnOf = std::move(columnOf);

  auto addElement = [&](Symbol* symbol, PruleRHSymbol* element) {
    const int number = symbol->getNumber();
    std::int32_t code = number;
    if (number >= kFirstNonTerminalNumber) {
      const bool traced = leavesTrace(model, number, element);
      const std::int64_t row = static_cast<std::int64_t>(rowOf[symbol] * t.columns);
      if (2 * row + 1 > std::numeric_limits<std::int32_t>::max()) return std::int32_t{-1};
      code = static_cast<std::int32_t>(-(2 * row + (traced ? 1 : 0)) - 1);
    }
    t.elements.push_back(FastElement{code, number, element});
    return static_cast<std::int32_t>(t.elements.size() - 1);
  };
  if (addElement(start, nullptr) < 0 || addElement(end, nullptr) < 0) return nullptr;
  // Each rule's cell, made once and copied into the cells that name it.
  std::unordered_map<ProdRule*, FastCell> cellOf;
  for (auto& [rule, rhs] : rhsOf) {
    FastCell cell;
    cell.steps = 1;
    std::vector<std::int32_t> ids;
    for (PruleRHSymbol* element : rhs) {
      Symbol* symbol = element->getSymbol();
      if (symbol->getNumber() < kFirstNonTerminalNumber && symbol->getNumber() == emptyTerminal) {
        ++cell.steps;
        continue;
      }
      const std::int32_t id = addElement(symbol, element);
      if (id < 0) return nullptr;
      ids.push_back(id);
    }
    cell.pushed = 0;
    if (!ids.empty()) {
      cell.headId = ids.back();
      cell.head = t.elements[static_cast<std::size_t>(cell.headId)].code;
      ids.pop_back();
      cell.pushed = static_cast<std::int32_t>(ids.size());
    }
    cell.entries = static_cast<std::uint32_t>(t.program.size());
    for (std::int32_t id : ids) t.program.push_back(t.elements[static_cast<std::size_t>(id)].code);
    for (std::int32_t id : ids) t.program.push_back(id);
    t.maxPush = std::max(t.maxPush, ids.size());
    cellOf.emplace(rule, cell);
  }
  t.cells.resize(rows.size() * t.columns);
  for (const TableEntry& e : entries)
    if (e.rule != nullptr)
      t.cells[e.row * t.columns + static_cast<std::size_t>(t.columnOf[e.terminal])] =
          cellOf[e.rule];
  t.program.resize(t.program.size() + kCopied, 0);
  return tables;
}

namespace {

constexpr std::size_t kScanChunk = 4096;  // tokens scanned ahead of the fast parse

// The fast path over tokens that `scan` delivers as it goes; kShortRules
// when no rule pushes more than one block of kCopied entries. True when the
// parse accepted, with the events in `log` (kLogging); false when it met
// something that the backtracking parse must decide. The scan is left
// wherever the parse stopped. A function of its own, whose variables stay
// in registers rather than share them with the rest of ParseDriver::parse.
template <bool kLogging, bool kShortRules>
SYNLIB_TOOL_NOINLINE bool parseFast(const FastParseTables& t, TokenScan& scan,
                                    const std::vector<Token>& tokens, std::vector<Event>& log) {
  using Tables = FastParseTables;
  constexpr std::size_t kCopied = Tables::kCopied;
  const Tables::FastCell* const cells = t.cells.data();
  const std::int32_t* const columnOf = t.columnOf.data();
  const std::int32_t* const program = t.program.data();
  const Tables::FastElement* const elements = t.elements.data();
  const int endTerminal = t.endTerminal;
  // Above the top there is always room for one more expansion (its closing
  // marker and its entries, copied in whole blocks of kCopied).
  const std::size_t headroom = t.maxPush + 1 + kCopied;
  std::vector<std::int32_t> store(256 + headroom);
  std::int32_t* top = store.data();  // one past the top entry
  const std::int32_t* limit = store.data() + store.size() - headroom;
  // In the logging parse an entry is an element's index (a closing marker
  // -index - 1); otherwise its code.
  *top++ = kLogging ? 1 : elements[1].code;
  *top++ = kLogging ? 0 : elements[0].code;

  scan.scanTo(kScanChunk);
  const Token* current = tokens.data();  // the lookahead
  const Token* scanned = current + tokens.size();
  // The steps left to the backtracking parse's limit: each expansion takes
  // its rule's steps (with a closing marker's when traced), each matched
  // token one. The limit grows with the tokens scanned.
  std::size_t stepLimit = stepLimitFor(t.measure, tokens.size());
  // (64 bits: the limit is a size_t as the backtracking parse has it, and
  // the budget follows it exactly on every system.)
  std::int64_t budget = static_cast<std::int64_t>(stepLimit);
  int lookahead = current->terminal;
  if (static_cast<unsigned>(lookahead) >= kFirstNonTerminalNumber) return false;
  std::size_t column = static_cast<std::uint32_t>(columnOf[lookahead]);
  while (true) {
    std::int32_t code = *--top;
    std::size_t id = 0;
    if (kLogging) {
      if (code < 0) {
        const std::size_t closed = static_cast<std::size_t>(-(code + 1));
        log.push_back(Event{Event::kClose, elements[closed].element, elements[closed].symbol, 0});
        continue;
      }
      id = static_cast<std::size_t>(code);
      code = elements[id].code;
    }
    // A non-terminal: expand it, and go on with its rule's first element.
    while (code < 0) {
      const std::uint32_t folded = static_cast<std::uint32_t>(-(code + 1));
      const Tables::FastCell& cell = cells[(folded >> 1) + column];
      if (cell.pushed < 0) return false;
      budget -= static_cast<std::int64_t>(cell.steps) + (folded & 1);
      if (budget < 0) return false;
      if (top > limit) {
        const std::size_t depth = static_cast<std::size_t>(top - store.data());
        store.resize(2 * store.size() + headroom);
        top = store.data() + depth;
        limit = store.data() + store.size() - headroom;
      }
      if (kLogging && (folded & 1)) {
        *top++ = -static_cast<std::int32_t>(id) - 1;
        log.push_back(Event{Event::kOpen, elements[id].element, elements[id].symbol,
                            static_cast<std::size_t>(current - tokens.data())});
      }
      // Whole blocks: the program is padded, the stack has headroom, and
      // what lands above the new top is never read.
      const std::size_t pushed = static_cast<std::uint32_t>(cell.pushed);
      const std::int32_t* from = program + cell.entries + (kLogging ? pushed : 0);
      std::memcpy(top, from, kCopied * sizeof *top);
      if (!kShortRules) {
        for (std::size_t copied = kCopied; copied < pushed; copied += kCopied)
          std::memcpy(top + copied, from + copied, kCopied * sizeof *top);
      }
      top += pushed;
      code = cell.head;
      id = static_cast<std::uint32_t>(cell.headId);
    }
    if (code == 0) continue;  // the expansion was empty
    // A terminal: it must be the lookahead.
    if (code != lookahead) return false;
    if (kLogging)
      log.push_back(Event{Event::kToken, elements[id].element, code,
                          static_cast<std::size_t>(current - tokens.data())});
    if (code == endTerminal) return budget >= 1;
    --budget;
    if (++current == scanned) {
      const std::size_t next = static_cast<std::size_t>(current - tokens.data());
      scan.scanTo(next + kScanChunk);
      if (tokens.size() == next) return false;  // (no end token: can't happen)
      current = tokens.data() + next;
      scanned = tokens.data() + tokens.size();
      const std::size_t grown = stepLimitFor(t.measure, tokens.size());
      budget += static_cast<std::int64_t>(grown) - static_cast<std::int64_t>(stepLimit);
      stepLimit = grown;
    }
    lookahead = current->terminal;
    if (static_cast<unsigned>(lookahead) >= kFirstNonTerminalNumber) return false;
    column = static_cast<std::uint32_t>(columnOf[lookahead]);
  }
}

std::string joinAlternatives(const std::vector<std::string>& items) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += i + 1 == items.size() ? " or " : ", ";
    out += items[i];
  }
  return out;
}

// What a stack entry wanted: a terminal's name; for a non-terminal its
// display name (getMassagedName), or for a helper, which has no name of its
// own, the terminals that its table accepts.
std::string describeExpected(const Grammar& g, Symbol* symbol, int endTerminal) {
  int number = symbol->getNumber();
  if (number < kFirstNonTerminalNumber) return displayName(g, number);
  if (!g.at(number).helper) return massagedName(*symbol);
  std::vector<int> terminals;
  NonTerminalSymbol* nt = static_cast<NonTerminalSymbol*>(symbol);
  for (int p = 1; MtabPair* pair = nt->getMtab(p); ++p) terminals.push_back(pair->terminal);
  std::sort(terminals.begin(), terminals.end());
  terminals.erase(std::unique(terminals.begin(), terminals.end()), terminals.end());
  std::vector<std::string> names;
  for (int t : terminals)
    if (t != endTerminal) names.push_back(displayName(g, t));
  if (std::count(terminals.begin(), terminals.end(), endTerminal)) names.push_back("end of input");
  return joinAlternatives(names);
}

// The host side of the expansion-function calls.
struct ExpandHost {
  std::vector<SynlibValue> values;
  std::deque<std::string> texts;  // keeps pushed texts alive until the run ends
  std::ostream* output = nullptr;
};

ExpandHost* hostOf(SynlibExpandContext* c) { return static_cast<ExpandHost*>(c->host); }

int pushValue(SynlibExpandContext* c, const SynlibValue* value) {
  if (value == nullptr) return 1;
  ExpandHost* host = hostOf(c);
  SynlibValue copy = *value;
  if (value->text != nullptr) {
    host->texts.emplace_back(value->text, value->length);
    copy.text = host->texts.back().c_str();
  }
  host->values.push_back(copy);
  return 0;
}

int popValue(SynlibExpandContext* c, SynlibValue* value) {
  ExpandHost* host = hostOf(c);
  if (host->values.empty()) return 1;
  if (value != nullptr) *value = host->values.back();
  host->values.pop_back();
  return 0;
}

std::size_t depthOf(SynlibExpandContext* c) { return hostOf(c)->values.size(); }

const SynlibValue* peekValue(SynlibExpandContext* c, std::size_t fromTop) {
  ExpandHost* host = hostOf(c);
  if (fromTop >= host->values.size()) return nullptr;
  return &host->values[host->values.size() - 1 - fromTop];
}

void printText(SynlibExpandContext* c, const char* text) {
  ExpandHost* host = hostOf(c);
  if (host->output != nullptr && text != nullptr) *host->output << text;
}

}  // namespace

ParseDriver::ParseDriver(const LoadedGrammar& grammar, const Scanner& scanner)
    : grammar(grammar),
      scanner(scanner),
      endTerminal(scanner.getSpec().endTerminal),
      emptyTerminal(scanner.getSpec().emptyTerminal),
      fast(FastParseTables::make(grammar, endTerminal, emptyTerminal)) {}

std::string ParseDriver::describeToken(const Token& token, std::string_view input) const {
  const Grammar& g = grammar.getModel();
  if (token.terminal == endTerminal) return "end of input";
  const GrammarSymbol& s = g.at(token.terminal);
  for (const auto& p : scanner.getSpec().patterns)
    if (p.terminal == token.terminal)
      return s.name + " " + quoteExcerpt(input.substr(token.offset, token.length));
  return displayName(g, token.terminal);
}

ParseOutcome ParseDriver::parse(std::string_view input, const ParseOptions& options,
                                Diagnostics& diagnostics) const {
  ParseOutcome outcome;
  const Grammar& g = grammar.getModel();
  Hash<TerminalSymbol, 31, 6>* keywords = grammar.getKeywords();
  KeywordLookup lookup;
  if (keywords != nullptr && keywords->getTotal() > 0) {
    lookup = [keywords](std::string_view word) {
      char name[kMaxNameLength + 1];
      std::memcpy(name, word.data(), word.size());
      name[word.size()] = '\0';
      TerminalSymbol* t = keywords->find(name);
      return t != nullptr ? static_cast<int>(t->getNumber()) : 0;
    };
  }
  std::size_t lexicalErrors = diagnostics.errorCount();
  const bool logging = options.buildTree || options.actions != nullptr;
  std::vector<Event> fastLog;
  bool fastAccepted = false;
  {
    TokenScan scan(scanner, input, lookup, diagnostics, outcome.tokens);
    if (fast != nullptr && options.fastPath) {
      // (Rules that push no more than one block copy theirs in one step.)
      const bool shortRules = fast->maxPush <= FastParseTables::kCopied;
      if (logging)
        fastAccepted = shortRules ? parseFast<true, true>(*fast, scan, outcome.tokens, fastLog)
                                  : parseFast<true, false>(*fast, scan, outcome.tokens, fastLog);
      else
        fastAccepted = shortRules ? parseFast<false, true>(*fast, scan, outcome.tokens, fastLog)
                                  : parseFast<false, false>(*fast, scan, outcome.tokens, fastLog);
    }
    scan.scanTo(static_cast<std::size_t>(-1));
  }
  lexicalErrors = diagnostics.errorCount() - lexicalErrors;
  const std::vector<Token>& tokens = outcome.tokens;

  Run run(g, tokens, endTerminal, emptyTerminal, logging && !fastAccepted);
  if (!fastAccepted) run.parse(grammar.getSymbol(g.start), grammar.getSymbol(endTerminal));
  const std::vector<Event>& log = fastAccepted ? fastLog : run.log;
  outcome.abandoned = run.abandoned;
  outcome.syntaxErrors = run.syntaxErrors;
  for (const auto& f : run.failures) {
    const Token& at = tokens[f.position];
    if (!f.why.empty()) {
      diagnostics.error(at.where, f.why);
      continue;
    }
    std::vector<std::string> expected;
    for (const Entry& top : f.tops) {
      std::string text = describeExpected(g, top.symbol, endTerminal);
      if (std::find(expected.begin(), expected.end(), text) == expected.end())
        expected.push_back(text);
    }
    diagnostics.error(
        at.where, "expected " + joinAlternatives(expected) + ", found " + describeToken(at, input));
  }
  outcome.accepted = lexicalErrors == 0 && run.syntaxErrors == 0 && !run.abandoned;
  if (!outcome.accepted) return outcome;

  // Replay the parse: build the tree, call the expansion functions.
  ExpandHost host;
  host.output = options.output;
  SynlibExpandContext context;
  std::memset(&context, 0, sizeof context);
  context.size = sizeof context;
  context.version = SYNLIB_EXPAND_VERSION;
  context.fileName = diagnostics.getFileName().c_str();
  context.push = pushValue;
  context.pop = popValue;
  context.depth = depthOf;
  context.peek = peekValue;
  context.print = printText;
  context.host = &host;
  struct Frame {
    PruleRHSymbol* element;
    int symbol;
    std::size_t firstToken;
    int node;
  };
  std::vector<Frame> frames;
  std::size_t consumedEnd = 0;  // tokens matched so far
  std::string text;
  auto call = [&](PruleRHSymbol* element, int symbol, std::size_t first, std::size_t end) {
    if (options.actions == nullptr || element == nullptr || !element->hasExpansion()) return true;
    void* address = nullptr;
    char name[kMaxNameLength + 1];
    element->getExpansion(name);
    const Token& at = tokens[std::min(first, tokens.size() - 1)];
    if (element->getExpandFunction(options.actions, address) != 0 || address == nullptr) {
      diagnostics.error(at.where, std::string("expansion function ") + name + " not found");
      return false;
    }
    std::size_t from = at.offset;
    std::size_t to = end > first ? tokens[end - 1].offset + tokens[end - 1].length : from;
    text.assign(input.substr(from, to - from));
    context.symbolName = g.at(symbol).name.c_str();
    context.symbolNumber = static_cast<unsigned short>(symbol);
    context.isTerminal = symbol < kFirstNonTerminalNumber ? 1 : 0;
    context.text = text.c_str();
    context.length = text.size();
    context.line = at.where.line;
    context.column = at.where.column;
    context.message[0] = '\0';
    int result = reinterpret_cast<SynlibExpandFunction>(address)(&context);
    if (result == 0) return true;
    context.message[SYNLIB_EXPAND_MESSAGE_SIZE - 1] = '\0';
    std::string message = std::string("expansion function ") + name + " failed (result " +
                          std::to_string(result) + ")";
    if (context.message[0] != '\0') message += ": " + std::string(context.message);
    diagnostics.error(at.where, message);
    return false;
  };
  ParseTree& tree = outcome.tree;
  auto addNode = [&](int symbol, int token) {
    if (!options.buildTree) return -1;
    int index = static_cast<int>(tree.nodes.size());
    tree.nodes.push_back(ParseTreeNode{symbol, token, {}});
    if (!frames.empty() && frames.back().node >= 0)
      tree.nodes[frames.back().node].children.push_back(index);
    else if (tree.root < 0)
      tree.root = index;
    return index;
  };
  // Stops at the first expansion function that fails.
  bool called = true;
  for (auto e = log.begin(); called && e != log.end(); ++e) {
    switch (e->kind) {
      case Event::kOpen: {
        int node = addNode(e->symbol, -1);
        frames.push_back(Frame{e->element, e->symbol, e->token, node});
        break;
      }
      case Event::kToken:
        if (e->symbol == endTerminal) break;
        addNode(e->symbol, static_cast<int>(e->token));
        consumedEnd = e->token + 1;
        called = call(e->element, e->symbol, e->token, e->token + 1);
        break;
      case Event::kClose: {
        if (frames.empty()) break;
        Frame f = frames.back();
        frames.pop_back();
        called = call(f.element, f.symbol, f.firstToken, std::max(consumedEnd, f.firstToken));
        break;
      }
    }
  }
  if (!called) {
    outcome.actionFailed = true;
    outcome.accepted = false;
  }
  return outcome;
}

// --- Tree output ---

namespace {

void collectChildren(const ParseTree& tree, const Grammar& g, int node, std::vector<int>* out) {
  for (int child : tree.nodes[node].children) {
    const ParseTreeNode& c = tree.nodes[child];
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
  if (s.kind == TerminalKind::kLiteral || s.keyword || (s.name.size() > 1 && s.name[0] == '"'))
    return displayName(g, n.symbol);
  const Token& t = tokens[n.token];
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

}  // namespace synlibtool
