// The backtracking parse, the oracle of the parse engines (engine.h).
//
// The stack is persistent: its entries are nodes of one vector, each
// naming the node below it, so a choice keeps the stack it was made on as
// one index, and backtracking costs nothing to undo. Nodes that nothing
// can reach any more are dropped from time to time (compact), so memory
// follows the depth of the stack, not the length of the input.
//
// Ambiguous cells, in polynomial time. The alternatives of a cell are tried
// in their order, depth first, and the first one that lets the whole input
// parse wins. What a non-terminal derives from one input position does not
// depend on the stack below it, so each (element, non-terminal, position)
// of an ambiguous cell is explored once: a return marker below its
// expansion notes every position at which a derivation of it ends, in the
// order first reached (the ends of its first derivations). Met again once
// its exploration is complete, the non-terminal is not expanded but
// replayed: the stack below goes on from each of those ends in turn, which
// is exactly what expanding it again would try, in the same order (later
// derivations ending at the same place meet the same continuation). A
// derivation that ends where an earlier one of the same exploration ended
// fails at once, for the same reason. Each exploration thus runs once; the
// work is polynomial in the input, and the step limit bounds it.
//
// Syntax errors are found at the furthest position that any path reached.
// What was expected there is what the parser's real state accepts: the
// terminals that some failing path's stack would match next (through
// entries that derive the empty text, and over every alternative of an
// ambiguous cell). Recovery then tries single-token repairs at that
// position (insert an expected terminal, delete the token found, replace
// it by an expected terminal) and keeps the one whose trial parse goes
// furthest over the next kRepairWindow tokens. When no repair helps, it
// skips tokens up to one that an entry of the stack accepts, and resumes
// at the topmost such entry. The parse then goes on, reporting its next
// error wherever it comes, but never a second one at the same token.
#include <algorithm>
#include <bitset>
#include <cstdint>
#include <unordered_map>
#include <utility>

#include "engine.h"

namespace synlib {

namespace {

constexpr std::size_t kRepairWindow = 8;    // tokens that a repair is judged on
constexpr std::size_t kRepairMinimum = 3;   // tokens a repair must take to count as help
constexpr std::size_t kTrialSteps = 4096;   // steps of the trial parses of one repair
constexpr std::size_t kResumeTokens = 8;    // tokens at which recovery may resume
constexpr std::size_t kResumeEntries = 16;  // stack entries tried for each of them
constexpr std::size_t kMaxFurthest = 8;     // failing paths kept at the furthest position
constexpr std::size_t kCompactMinimum = 1 << 16;
constexpr std::size_t kNone = static_cast<std::size_t>(-1);

using Terminals = std::bitset<kFirstNonTerminalNumber>;

// A stack entry: a grammar element to match or expand, the closing marker
// of a traced expansion, or the return marker of an exploration.
struct Entry {
  PruleRHSymbol* element;  // null for the start symbol and the end of the input
  Symbol* symbol;          // null for a return marker
  bool closing;
  int exploration;  // a return marker's exploration, else -1
};

struct Node {
  Entry entry;
  int parent;  // -1 below the bottom
};

struct NodeKey {
  Entry entry;
  int parent;
  bool operator==(const NodeKey& o) const {
    return entry.element == o.entry.element && entry.symbol == o.entry.symbol &&
           entry.closing == o.entry.closing && entry.exploration == o.entry.exploration &&
           parent == o.parent;
  }
};

// The derivations of one non-terminal occurrence from one position.
struct Exploration {
  std::vector<std::size_t> ends;  // cursors, in the order first reached
  std::vector<int> segments;      // when logging: the log's head at each end
  int logStart = -1;              // the log's head when the exploration began
  bool complete = false;          // every alternative has been tried
};

struct ExplorationKey {
  const PruleRHSymbol* element;
  const Symbol* symbol;
  std::size_t cursor;
  bool operator==(const ExplorationKey& o) const {
    return element == o.element && symbol == o.symbol && cursor == o.cursor;
  }
};

struct ExplorationKeyHash {
  std::size_t operator()(const ExplorationKey& k) const {
    std::size_t h = std::hash<const void*>()(k.element);
    h = h * 1000003u ^ std::hash<const void*>()(k.symbol);
    return h * 1000003u ^ std::hash<std::size_t>()(k.cursor);
  }
};

// A set of 64-bit keys in one array (open addressing, linear probing):
// no allocation per key, and a walk over it is a walk over the array.
// The key kAbsent marks a free slot and is never stored.
class KeySet {
 public:
  static constexpr std::uint64_t kAbsent = ~std::uint64_t{0};

  bool contains(std::uint64_t key) const {
    if (slots.empty()) return false;
    for (std::size_t at = slotOf(key);; at = (at + 1) & (slots.size() - 1)) {
      if (slots[at] == key) return true;
      if (slots[at] == kAbsent) return false;
    }
  }
  void insert(std::uint64_t key) {
    if (2 * (count + 1) > slots.size()) resize(std::max<std::size_t>(64, 2 * slots.size()));
    place(key);
  }
  // Makes room for `keys` keys in all, so that inserting them grows nothing.
  void reserve(std::size_t keys) {
    std::size_t size = std::max<std::size_t>(64, slots.size());
    while (2 * (keys + 1) > size) size *= 2;
    if (size > slots.size()) resize(size);
  }
  void clear() {
    slots.clear();
    count = 0;
  }
  std::size_t size() const { return count; }
  // Calls `visit` with each stored key, in no particular order.
  template <class Visit>
  void forEach(Visit visit) const {
    for (std::uint64_t k : slots)
      if (k != kAbsent) visit(k);
  }

 private:
  std::size_t slotOf(std::uint64_t key) const {
    key ^= key >> 33;
    key *= 0xff51afd7ed558ccdULL;
    key ^= key >> 33;
    return static_cast<std::size_t>(key) & (slots.size() - 1);
  }
  void place(std::uint64_t key) {
    std::size_t at = slotOf(key);
    while (slots[at] != kAbsent && slots[at] != key) at = (at + 1) & (slots.size() - 1);
    if (slots[at] == kAbsent) ++count;
    slots[at] = key;
  }
  // `size` slots (a power of two, more than twice the keys), the keys
  // placed again straight from the old array.
  void resize(std::size_t size) {
    std::vector<std::uint64_t> old(size, kAbsent);
    old.swap(slots);
    count = 0;
    for (std::uint64_t k : old)
      if (k != kAbsent) place(k);
  }
  std::vector<std::uint64_t> slots;  // a power of two of them, at most half full
  std::size_t count = 0;
};

// A place to come back to: the remaining alternatives of an ambiguous cell
// (the exploration's, on `stack` = [A, return marker, ...]), or the
// remaining ends of a replayed exploration (continuing on `stack`).
struct Choice {
  std::size_t cursor;
  int state;  // the stack when the choice was made, the non-terminal on top
  int stack;
  int logHead;
  const ParseRule* const* alternatives;  // the cell's, the next one to try at [remaining - 1]
  std::size_t remaining;
  int exploration;
  std::size_t nextEnd;  // a replay: the index of the next end to take
  bool replay;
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
        logging(logging),
        starts(kSlots - kFirstNonTerminalNumber),
        startsKnown(kSlots - kFirstNonTerminalNumber, 0) {
    stepLimit = stepLimitFor(grammarSize(model), tokens.size());
  }

  // Runs the parse from `start` (with `end` below it).
  void parse(Symbol* start, Symbol* end) {
    stack = push(Entry{nullptr, end, false, -1}, -1);
    stack = push(Entry{nullptr, start, false, -1}, stack);
    cursor = 1;
    run();
  }

  // Runs the parse on from the state that the fast path of `tables` was in
  // when it came to token `at.token` (at least the second), with no choice
  // made before: the state in which this parse gets there too, having
  // matched each token before it. The fast path's stack is the base of
  // this one, read where it is (`at` must outlive the parse). Only the
  // pending closing markers are counted apart: the fast path takes their
  // steps when it pushes them.
  void resume(const FastParseTables& tables, const FastStop& at, std::size_t first) {
    firstToken = first;
    stepLimit = stepLimitFor(grammarSize(model), first + tokens.size());
    baseTables = &tables;
    base = at.stack.data();
    baseCount = static_cast<int>(at.stack.size());
    StepCount closings = 0;
    for (const std::int32_t id : at.stack) closings += id < 0 ? 1 : 0;
    stack = baseCount - 1;
    cursor = 2 * at.token + 1;
    steps = at.steps - closings;
    recent[(at.token - 1) % kRecent] = Recent{cursor, stack};
    recentCount = at.token;
    run();
  }

 private:
  void run() {
    while (true) {
      if (++steps > stepLimit) {
        abandon("the parse needs too many steps; stopped");
        return;
      }
      if (nodes.size() >= compactAt) compact();
      const Entry top = entryAt(stack);
      const int below = parentOf(stack);
      if (top.exploration >= 0) {
        if (!reachEnd(top.exploration, below) && !fail()) return;
        continue;
      }
      if (top.closing) {
        record(Event::kClose, top.element, top.symbol->getNumber(), 0);
        stack = below;
        continue;
      }
      const int number = top.symbol->getNumber();
      const int lookahead = lookaheadAt(cursor);
      if (number < kFirstNonTerminalNumber) {
        if (number == emptyTerminal) {
          stack = below;
          continue;
        }
        if (number == lookahead) {
          record(Event::kToken, top.element, number, cursor / 2);
          if (number == endTerminal) return;
          cursor = nextCursor(cursor);
          stack = below;
          recent[recentCount++ % kRecent] = Recent{cursor, stack};
          continue;
        }
        if (!fail()) return;
        continue;
      }
      const ParseCell* cell = grammar.getParseCell(number, lookahead);
      if (cell == nullptr) {
        if (!fail()) return;
        continue;
      }
      if (!cell->ambiguous) {
        expand(top, below, cell->alternatives.front());
        continue;
      }
      if (!choose(top, below, *cell) && !fail()) return;
    }
  }

 public:
  // The events of the parse, in order (when logging and it accepted).
  std::vector<Event> takeLog() const {
    std::vector<Event> out;
    std::vector<std::pair<int, int>> work{{logHead, -1}};  // walk back from .first to .second
    while (!work.empty()) {
      const auto [node, stop] = work.back();
      work.pop_back();
      if (node == stop) continue;
      const LogNode& n = logNodes[static_cast<std::size_t>(node)];
      work.emplace_back(n.prev, stop);
      if (n.splice)
        work.emplace_back(n.spliceTo, n.spliceFrom);
      else
        out.push_back(n.event);
    }
    std::reverse(out.begin(), out.end());
    return out;
  }
  std::size_t syntaxErrors = 0;
  bool abandoned = false;
  std::vector<BacktrackFailure> failures;

 private:
  // --- The input: real tokens and at most one token put in by a repair ---
  //
  // A cursor is 2 * i + 1 at token i, and 2 * i at the token that a repair
  // put in before token i (pendingAt == i).

  int lookaheadAt(std::size_t at) const {
    if ((at & 1) == 0 && at / 2 == pendingAt) return pendingTerminal;
    return tokens[at / 2 - firstToken].terminal;
  }

  std::size_t nextCursor(std::size_t at) const {
    if ((at & 1) == 0) return at + 1;
    const std::size_t next = at / 2 + 1;
    return next == pendingAt ? 2 * next : 2 * next + 1;
  }

  // --- The stack ---

  // While choices are open, equal stacks are one node (interned), so that
  // a state that failed is known again however it is reached; the plain
  // parse between them, which never comes back, only appends.
  int push(const Entry& e, int parent) {
    const int next = baseCount + static_cast<int>(nodes.size());
    if (choices.empty()) {
      nodes.push_back(Node{e, parent});
      return next;
    }
    const int found = intern(e, parent, next);
    if (found == next) nodes.push_back(Node{e, parent});
    return found;
  }

  // The interned node equal to (e, parent); `next`, entered as that, when
  // there is none. The table is a power of two of slots, at most half
  // full, each a node's index (or -1) with 32 bits of its hash, so that a
  // probe reads a node only when the bits agree.
  int intern(const Entry& e, int parent, int next) {
    if (2 * (interned + 1) > internSlots.size()) {
      std::vector<InternSlot> old(std::max<std::size_t>(64, 2 * internSlots.size()));
      old.swap(internSlots);
      const std::size_t mask = internSlots.size() - 1;
      for (const InternSlot& slot : old) {
        if (slot.node < 0) continue;
        std::size_t at = slot.hash & mask;
        while (internSlots[at].node >= 0) at = (at + 1) & mask;
        internSlots[at] = slot;
      }
    }
    const Node node{e, parent};
    std::uint64_t h = reinterpret_cast<std::uintptr_t>(e.element) * 0x9e3779b97f4a7c15ULL;
    h ^= reinterpret_cast<std::uintptr_t>(e.symbol) * 0xc2b2ae3d27d4eb4fULL;
    h ^= static_cast<std::uint64_t>(static_cast<std::uint32_t>(parent)) * 0x165667b19e3779f9ULL;
    h ^= static_cast<std::uint64_t>(static_cast<std::uint32_t>(e.exploration)) << 1 |
         (e.closing ? 1u : 0u);
    h ^= h >> 31;
    h *= 0xff51afd7ed558ccdULL;
    const std::uint32_t hash = static_cast<std::uint32_t>(h >> 32);
    const std::size_t mask = internSlots.size() - 1;
    const NodeKey key{node.entry, node.parent};
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
      InternSlot& slot = internSlots[at];
      if (slot.node < 0) {
        slot = InternSlot{hash, next};
        ++interned;
        return next;
      }
      if (slot.hash != hash) continue;
      const Node& there = nodes[static_cast<std::size_t>(slot.node - baseCount)];
      if (NodeKey{there.entry, there.parent} == key) return slot.node;
    }
  }
  // Empties the table, with room for `room` nodes without growing.
  void clearIntern(std::size_t room = 0) {
    std::size_t size = 64;
    while (2 * (room + 1) > size) size *= 2;
    std::vector<InternSlot>(size).swap(internSlots);  // (the old array is given back)
    interned = 0;
  }

  // Node `n`'s entry, and the node below it.
  Entry entryAt(int n) const {
    if (n >= baseCount) return nodes[static_cast<std::size_t>(n - baseCount)].entry;
    const std::int32_t id = base[n];
    const bool closing = id < 0;
    const FastParseTables::FastElement& e =
        baseTables->elements[static_cast<std::size_t>(closing ? -(id + 1) : id)];
    Symbol* symbol = e.element != nullptr ? e.element->getSymbol() : grammar.getSymbol(e.symbol);
    return Entry{e.element, symbol, closing, -1};
  }
  int parentOf(int n) const {
    return n >= baseCount ? nodes[static_cast<std::size_t>(n - baseCount)].parent : n - 1;
  }

  static std::uint64_t stateKey(std::size_t cursor, int stack) {
    return (static_cast<std::uint64_t>(cursor) << 32) ^ static_cast<std::uint32_t>(stack);
  }

  void record(Event::Kind kind, PruleRHSymbol* element, int symbol, std::size_t token) {
    if (!logging) return;
    logNodes.push_back(LogNode{Event{kind, element, symbol, token}, logHead, -1, -1, false});
    logHead = static_cast<int>(logNodes.size() - 1);
  }

  void expand(const Entry& top, int below, const ParseRule* rule) {
    int s = below;
    if (leavesTrace(model, top.symbol->getNumber(), top.element)) {
      s = push(Entry{top.element, top.symbol, true, -1}, s);
      record(Event::kOpen, top.element, top.symbol->getNumber(), cursor / 2);
    }
    for (PruleRHSymbol* element : rule->pushed)
      s = push(Entry{element, element->getSymbol(), false, -1}, s);
    stack = s;
  }

  // --- Ambiguous cells ---

  // The ambiguous cell `cell` of `top` (on `below`): replays a complete
  // exploration of it, or starts one. False when there is nothing to try.
  bool choose(const Entry& top, int below, const ParseCell& cell) {
    if (dead.contains(stateKey(cursor, stack))) return false;
    const ExplorationKey key{top.element, top.symbol, cursor};
    auto found = memo.find(key);
    if (found != memo.end() && explorations[found->second].complete) {
      if (explorations[found->second].ends.empty()) return false;
      choices.push_back(Choice{cursor, stack, below, logHead, nullptr, 0, found->second, 0, true});
      takeEnd(choices.back());
      return true;
    }
    // (A non-terminal that derives the empty text may meet itself at the
    // same position while its exploration runs; that one is explored
    // afresh, unremembered.)
    const int id = static_cast<int>(explorations.size());
    explorations.emplace_back();
    explorations.back().logStart = logHead;
    if (found == memo.end()) memo.emplace(key, id);
    choices.push_back(Choice{cursor, stack, -1, logHead, cell.alternatives.data(),
                             cell.alternatives.size() - 1, id, 0, false});
    const int marker = push(Entry{nullptr, nullptr, false, id}, below);
    choices.back().stack = push(top, marker);
    const ParseRule* rule = cell.alternatives.back();
    expand(top, marker, rule);
    return true;
  }

  // A derivation of exploration `id` ended here: notes the end and goes on
  // below, or answers false when an earlier derivation ended here too.
  bool reachEnd(int id, int below) {
    if (static_cast<std::size_t>(id) < retired) {
      stack = below;
      return true;
    }
    Exploration& e = explorations[static_cast<std::size_t>(id)];
    if (std::find(e.ends.begin(), e.ends.end(), cursor) != e.ends.end()) return false;
    e.ends.push_back(cursor);
    if (logging) e.segments.push_back(logHead);
    stack = below;
    return true;
  }

  void takeEnd(Choice& c) {
    const Exploration& e = explorations[static_cast<std::size_t>(c.exploration)];
    if (logging) {
      logNodes.push_back(LogNode{Event{}, logHead, e.logStart, e.segments[c.nextEnd], true});
      logHead = static_cast<int>(logNodes.size() - 1);
    }
    cursor = e.ends[c.nextEnd++];
    stack = c.stack;
  }

  // The current path failed: backtrack to the latest choice with something
  // left to try, or report the error and recover. False when the parse is
  // over.
  bool fail() {
    if (furthest.empty() || cursor > furthestCursor) {
      furthestCursor = cursor;
      furthest.clear();
    }
    if (cursor == furthestCursor && furthest.size() < kMaxFurthest) furthest.push_back(stack);
    while (!choices.empty()) {
      Choice& c = choices.back();
      logHead = c.logHead;
      if (c.replay) {
        if (c.nextEnd < explorations[static_cast<std::size_t>(c.exploration)].ends.size()) {
          takeEnd(c);
          return true;
        }
        dead.insert(stateKey(c.cursor, c.state));
        choices.pop_back();
        continue;
      }
      if (c.remaining == 0) {
        explorations[static_cast<std::size_t>(c.exploration)].complete = true;
        dead.insert(stateKey(c.cursor, c.state));
        choices.pop_back();
        continue;
      }
      cursor = c.cursor;
      const ParseRule* rule = c.alternatives[--c.remaining];
      expand(entryAt(c.stack), parentOf(c.stack), rule);
      return true;
    }
    return recover();
  }

  // --- Looking ahead from a stack, for messages and repairs ---
  //
  // A virtual stack: the entries of `pushed` (top at the back) above node
  // `below` of the persistent stack.

  bool popVirtual(std::vector<Entry>& pushed, int& below, Entry* top) const {
    if (!pushed.empty()) {
      *top = pushed.back();
      pushed.pop_back();
      return true;
    }
    if (below < 0) return false;
    *top = entryAt(below);
    below = parentOf(below);
    return true;
  }

  static void pushVirtual(std::vector<Entry>& pushed, const ParseRule* rule) {
    for (PruleRHSymbol* element : rule->pushed)
      pushed.push_back(Entry{element, element->getSymbol(), false, -1});
  }

  // Whether the stack would match `terminal` as its next token (over every
  // alternative of an ambiguous cell).
  bool matches(std::vector<Entry> pushed, int below, int terminal, std::size_t& budget) {
    Entry top{};
    while (budget > 0 && popVirtual(pushed, below, &top)) {
      --budget;
      if (top.symbol == nullptr || top.closing) continue;
      const int number = top.symbol->getNumber();
      if (number < kFirstNonTerminalNumber) {
        if (number == emptyTerminal) continue;
        return number == terminal;
      }
      const ParseCell* cell = grammar.getParseCell(number, terminal);
      if (cell == nullptr) return false;
      for (std::size_t k = cell->alternatives.size(); k-- > 1;) {
        std::vector<Entry> copy = pushed;
        pushVirtual(copy, cell->alternatives[k]);
        if (matches(std::move(copy), below, terminal, budget)) return true;
      }
      pushVirtual(pushed, cell->alternatives.front());
    }
    return false;
  }

  // The terminals that stack `s` would match next.
  Terminals expectedAt(int s) {
    Terminals out;
    for (int t : model.terminals()) {
      if (t == emptyTerminal || t >= kFirstNonTerminalNumber) continue;
      std::size_t budget = kTrialSteps;
      if (matches({}, s, t, budget)) out.set(static_cast<std::size_t>(t));
    }
    return out;
  }

  // The terminals that non-terminal `number` itself can begin with.
  const Terminals& startsOf(int number) {
    const std::size_t row = static_cast<std::size_t>(number) - kFirstNonTerminalNumber;
    if (!startsKnown[row]) {
      startsKnown[row] = 1;
      for (const LoadedTableCell& c : grammar.getTableCells(number)) {
        if (c.terminal <= 0 || c.terminal >= kFirstNonTerminalNumber) continue;
        std::size_t budget = kTrialSteps;
        std::vector<Entry> alone{Entry{nullptr, grammar.getSymbol(number), false, -1}};
        if (matches(std::move(alone), -1, c.terminal, budget))
          starts[row].set(static_cast<std::size_t>(c.terminal));
      }
    }
    return starts[row];
  }

  // How far a parse from stack `below` (with `pushed` above it) gets over
  // `first` (when not 0) and then the input from `from`, as a score:
  // twice the tokens of the input it takes (at most kRepairWindow), plus
  // one when it takes the end of the input.
  std::size_t progress(std::vector<Entry> pushed, int below, int first, std::size_t from,
                       std::size_t taken, std::size_t& budget) {
    Entry top{};
    while (budget > 0 && popVirtual(pushed, below, &top)) {
      --budget;
      if (top.symbol == nullptr || top.closing) continue;
      const int number = top.symbol->getNumber();
      const int lookahead = first != 0 ? first : lookaheadAt(from);
      if (number < kFirstNonTerminalNumber) {
        if (number == emptyTerminal) continue;
        if (number != lookahead) return 2 * taken;
        if (number == endTerminal) return 2 * taken + 1;
        if (first != 0) {
          first = 0;
        } else {
          from = nextCursor(from);
          if (++taken >= kRepairWindow) return 2 * taken;
        }
        continue;
      }
      const ParseCell* cell = grammar.getParseCell(number, lookahead);
      if (cell == nullptr) return 2 * taken;
      if (cell->alternatives.size() == 1) {
        pushVirtual(pushed, cell->alternatives.front());
        continue;
      }
      std::size_t best = 2 * taken;
      for (const ParseRule* rule : cell->alternatives) {
        std::vector<Entry> copy = pushed;
        pushVirtual(copy, rule);
        best = std::max(best, progress(std::move(copy), below, first, from, taken, budget));
      }
      return best;
    }
    return 2 * taken;
  }

  std::size_t trial(int s, int first, std::size_t from) {
    std::size_t budget = kTrialSteps;
    return progress({}, s, first, from, 0, budget);
  }

  // --- Recovery ---

  bool recover() {
    logging = false;
    logNodes = std::vector<LogNode>();
    logHead = -1;
    choices.clear();
    // The stack may still hold return markers of explorations that no
    // choice continues any more: they are passed over from now on.
    memo.clear();
    retired = explorations.size();
    dead.clear();
    clearIntern();
    if (pendingAt != kNone && furthestCursor == 2 * pendingAt) ++furthestCursor;
    pendingAt = kNone;
    const std::size_t at = furthestCursor;
    const std::size_t token = at / 2;
    // The state in which the token was first looked at, before the failing
    // paths took the empty rules that its being in a FOLLOW set allowed:
    // the repairs start there, and what it accepts is expected too.
    int s = furthest.front();
    // (Where paths of an ambiguous cell failed apart, a repair found on one
    // of them is not told as what happened.)
    const bool onePath = furthest.size() == 1;
    for (std::size_t k = 0; k < std::min(recentCount, kRecent); ++k)
      if (recent[k].cursor == at) {
        s = recent[k].stack;
        furthest.push_back(s);
      }
    Terminals expected;
    for (int f : furthest) expected |= expectedAt(f);
    const int lookahead = tokens[token - firstToken].terminal;
    const int described = describedBy(expected);
    furthest.clear();
    stack = s;
    cursor = at;
    if (token == lastReported) {
      // No second message at one token: take the token away, or stop at the end.
      if (lookahead == endTerminal) return false;
      cursor = nextCursor(at);
      recentCount = 0;
      return true;
    }
    if (syntaxErrors >= kMaxRecoveries) return abandon("too many syntax errors; stopped");
    ++syntaxErrors;
    lastReported = token;

    BacktrackFailure failure;
    failure.kind = BacktrackFailure::kExpected;
    failure.position = token;
    for (int t = 1; t < kFirstNonTerminalNumber; ++t)
      if (expected.test(static_cast<std::size_t>(t))) failure.expected.push_back(t);
    failure.described = described;

    // The ways on: the single-token repairs at the token, in the order
    // preferred among equals (insert an expected terminal, delete the token,
    // replace it); then, each only when it goes further than all before it,
    // the same repairs at the two tokens before (from the states the parse
    // was in there) and resuming at an entry of the stack that accepts one
    // of the next tokens (dropping the entries above it, skipping the tokens
    // before it). Each is judged by its trial parse's score over the tokens
    // after the error's; a deleted, replaced or first skipped token counts as
    // taken, every further skipped token against.
    enum class Way { kInsert, kDelete, kReplace, kResume };
    struct Candidate {
      Way way;
      int terminal;      // inserted or replacing
      std::size_t at;    // the cursor of the token repaired
      std::size_t from;  // kDelete and kResume: the cursor to go on from
      int node;          // the stack to go on with
      long score;
      bool earlier;  // a repair before the error's token
    };
    constexpr long window = 2 * static_cast<long>(kRepairWindow);
    auto edited = [](std::size_t score) {
      return std::min(window + static_cast<long>(score & 1), static_cast<long>(score) + 2);
    };
    std::vector<Candidate> candidates;
    auto addRepairs = [&](std::size_t where, int on, const std::vector<int>& wanted) {
      const long behind = 2 * static_cast<long>(token - where / 2);
      const bool earlier = behind > 0;
      const int found = lookaheadAt(where);
      for (int t : wanted)
        if (t != endTerminal)
          candidates.push_back(Candidate{Way::kInsert, t, where, where, on,
                                         static_cast<long>(trial(on, t, where)) - behind, earlier});
      if (found == endTerminal) return;
      const std::size_t after = nextCursor(where);
      candidates.push_back(Candidate{Way::kDelete, 0, where, after, on,
                                     edited(trial(on, 0, after)) - behind, earlier});
      for (int t : wanted)
        if (t != endTerminal && t != found)
          candidates.push_back(Candidate{Way::kReplace, t, where, after, on,
                                         edited(trial(on, t, after)) - behind, earlier});
    };
    addRepairs(at, s, failure.expected);
    const std::size_t repairsHere = candidates.size();
    for (std::size_t k = 0; k < std::min(recentCount, kRecent); ++k) {
      const Recent& r = recent[k];
      if (r.cursor >= at || r.cursor / 2 + 2 < token || (r.cursor & 1) == 0) continue;
      std::vector<int> wanted;
      const Terminals there = expectedAt(r.stack);
      for (int t = 1; t < kFirstNonTerminalNumber; ++t)
        if (there.test(static_cast<std::size_t>(t))) wanted.push_back(t);
      addRepairs(r.cursor, r.stack, wanted);
    }
    std::vector<std::size_t> froms;
    std::vector<int> resumeTerminals;
    for (std::size_t from = at; froms.size() < kResumeTokens; from = nextCursor(from)) {
      froms.push_back(from);
      resumeTerminals.push_back(lookaheadAt(from));
      if (resumeTerminals.back() == endTerminal) break;
    }
    const std::vector<std::vector<int>> accepting = acceptingEntries(s, resumeTerminals);
    for (std::size_t skipped = 0; skipped < froms.size(); ++skipped) {
      const std::size_t from = froms[skipped];
      for (int n : accepting[skipped]) {
        if (n == s && from == at) continue;
        long score = static_cast<long>(trial(n, 0, from));
        if (skipped > 0) score = edited(static_cast<std::size_t>(score)) - 2 * (long(skipped) - 1);
        candidates.push_back(Candidate{Way::kResume, 0, at, from, n, score, false});
      }
    }
    const Candidate* best = nullptr;
    bool alone = true;  // no other way goes as far
    for (std::size_t k = 0; k < candidates.size(); ++k) {
      const Candidate& c = candidates[k];
      if (k >= repairsHere && best != nullptr && c.score <= best->score) continue;
      if (best == nullptr || c.score > best->score) {
        best = &c;
        alone = c.way != Way::kResume;
      } else if (c.score == best->score) {
        alone = false;
      }
    }
    // (tokens before the end one)
    const std::size_t rest = firstToken + tokens.size() - 1 - token;
    const long enough = std::max(1L, 2 * static_cast<long>(std::min(kRepairMinimum, rest)));
    recentCount = 0;
    if (best == nullptr || (best->score < enough && (best->score & 1) == 0)) {
      failures.push_back(std::move(failure));
      return synchronise();
    }
    const std::size_t repaired = best->at / 2;
    if (best->earlier) {
      // The message goes to the token repaired, with what was expected there.
      failure.position = repaired;
      failure.expected.clear();
      const Terminals there = expectedAt(best->node);
      for (int t = 1; t < kFirstNonTerminalNumber; ++t)
        if (there.test(static_cast<std::size_t>(t))) failure.expected.push_back(t);
      failure.described = 0;
      lastReported = repaired;
    }
    alone = alone && (onePath || best->earlier);
    if (alone && best->way == Way::kInsert) {
      failure.kind = BacktrackFailure::kMissing;
      failure.inserted = best->terminal;
    } else if (alone && best->way == Way::kDelete) {
      failure.kind = BacktrackFailure::kUnexpected;
    } else if (alone && best->way == Way::kReplace) {
      failure.inserted = best->terminal;
    }
    failures.push_back(std::move(failure));
    stack = best->node;
    switch (best->way) {
      case Way::kInsert:
        pendingAt = repaired;
        pendingTerminal = best->terminal;
        cursor = 2 * repaired;
        break;
      case Way::kDelete:
      case Way::kResume:
        cursor = best->from;
        break;
      case Way::kReplace:
        pendingAt = repaired + 1;
        pendingTerminal = best->terminal;
        cursor = 2 * (repaired + 1);
        break;
    }
    return true;
  }

  // Whether stack entry `e` matches `terminal` by itself (nothing below it).
  bool acceptsAlone(const Entry& e, int terminal) {
    if (e.symbol == nullptr || e.closing || terminal <= 0 || terminal >= kFirstNonTerminalNumber)
      return false;
    const int number = e.symbol->getNumber();
    if (number < kFirstNonTerminalNumber) return number == terminal && number != emptyTerminal;
    return startsOf(number).test(static_cast<std::size_t>(terminal));
  }

  // For each of `terminals` (at most kResumeTokens), the topmost kResumeEntries
  // entries of stack `s` that accept it by themselves, top first: one walk
  // down the stack, which ends when every list is full. An entry of the
  // base is judged once for each element index.
  std::vector<std::vector<int>> acceptingEntries(int s, const std::vector<int>& terminals) {
    static_assert(kResumeTokens < 31, "a bit for each terminal");
    std::vector<std::vector<int>> out(terminals.size());
    const std::uint32_t all = (std::uint32_t{1} << terminals.size()) - 1;
    constexpr std::uint32_t kKnown = std::uint32_t{1} << 31;  // (in `byElement`)
    auto maskOf = [&](const Entry& e) {
      std::uint32_t mask = 0;
      for (std::size_t k = 0; k < terminals.size(); ++k)
        if (acceptsAlone(e, terminals[k])) mask |= std::uint32_t{1} << k;
      return mask;
    };
    std::vector<std::uint32_t> byElement(baseTables != nullptr ? baseTables->elements.size() : 0);
    std::uint32_t full = 0;
    for (int n = s; n >= 0 && (full & all) != all; n = parentOf(n)) {
      std::uint32_t mask;
      if (n < baseCount) {
        const std::int32_t id = base[n];
        if (id < 0) continue;  // a closing marker
        std::uint32_t& known = byElement[static_cast<std::size_t>(id)];
        if (known == 0) known = maskOf(entryAt(n)) | kKnown;
        mask = known & ~kKnown;
      } else {
        mask = maskOf(entryAt(n));
      }
      for (mask &= ~full; mask != 0; mask &= mask - 1) {
        std::size_t k = 0;
        while ((mask >> k & 1) == 0) ++k;
        out[k].push_back(n);
        if (out[k].size() == kResumeEntries) full |= std::uint32_t{1} << k;
      }
    }
    return out;
  }

  // Skips tokens up to one that an entry of the stack accepts by itself,
  // and resumes at the topmost such entry. False when the input ends first.
  bool synchronise() {
    std::vector<int> accepts(kFirstNonTerminalNumber, -1);
    Terminals known;
    // (An entry of the base whose element index came before adds nothing.)
    std::vector<char> seen(baseTables != nullptr ? baseTables->elements.size() : 0, 0);
    for (int n = stack; n >= 0; n = parentOf(n)) {
      if (n < baseCount) {
        const std::int32_t id = base[n];
        if (id < 0 || seen[static_cast<std::size_t>(id)]) continue;
        seen[static_cast<std::size_t>(id)] = 1;
      }
      const Entry e = entryAt(n);
      if (e.symbol == nullptr || e.closing) continue;
      const int number = e.symbol->getNumber();
      Terminals here;
      if (number >= kFirstNonTerminalNumber)
        here = startsOf(number);
      else if (number != emptyTerminal)
        here.set(static_cast<std::size_t>(number));
      here &= ~known;
      if (here.none()) continue;
      known |= here;
      for (int t = 1; t < kFirstNonTerminalNumber; ++t)
        if (here.test(static_cast<std::size_t>(t))) accepts[t] = n;
    }
    while (true) {
      const int t = lookaheadAt(cursor);
      if (t > 0 && t < kFirstNonTerminalNumber && accepts[t] >= 0) {
        stack = accepts[t];
        return true;
      }
      if (t == endTerminal) return false;
      cursor = nextCursor(cursor);
    }
  }

  // The non-terminal whose name says what the failing paths expected: the
  // top entry of each, when that is one named non-terminal that accounts
  // for all of `expected`; else 0.
  int describedBy(const Terminals& expected) {
    int named = 0;
    for (int f : furthest) {
      int n = f;
      while (n >= 0 && (entryAt(n).symbol == nullptr || entryAt(n).closing)) n = parentOf(n);
      if (n < 0) return 0;
      const int number = entryAt(n).symbol->getNumber();
      if (number < kFirstNonTerminalNumber || model.at(number).helper) return 0;
      if (named != 0 && named != number) return 0;
      named = number;
    }
    return named != 0 && startsOf(named) == expected ? named : 0;
  }

  bool abandon(const std::string& why) {
    abandoned = true;
    BacktrackFailure failure;
    failure.kind = BacktrackFailure::kLimit;
    failure.position = cursor / 2;
    failure.why = why;
    failures.push_back(std::move(failure));
    return false;
  }

  // Drops the nodes that nothing can reach any more (the base stays).
  void compact() {
    std::vector<int> remap(nodes.size(), -1);  // by index above the base
    std::vector<int> roots{stack};
    for (std::size_t k = 0; k < std::min(recentCount, kRecent); ++k)
      roots.push_back(recent[k].stack);
    roots.insert(roots.end(), furthest.begin(), furthest.end());
    for (const Choice& c : choices) roots.push_back(c.stack);
    for (const Choice& c : choices) roots.push_back(c.state);
    std::size_t live = 0;
    for (int root : roots)
      for (int n = root; n >= baseCount && remap[n - baseCount] == -1; n = parentOf(n)) {
        remap[n - baseCount] = -2;
        ++live;
      }
    auto moved = [&](int n) { return n < baseCount ? n : remap[n - baseCount]; };
    std::vector<Node> kept;
    kept.reserve(live);
    // In index order, parents before children.
    for (std::size_t n = 0; n < nodes.size(); ++n) {
      if (remap[n] == -1) continue;
      Node node = nodes[n];
      node.parent = moved(node.parent);
      remap[n] = baseCount + static_cast<int>(kept.size());
      kept.push_back(node);
    }
    nodes.swap(kept);
    // The kept nodes are interned again (the first of equal ones stands)
    // when choices are open.
    clearIntern(choices.empty() ? 0 : nodes.size());
    if (!choices.empty())
      for (std::size_t n = 0; n < nodes.size(); ++n)
        intern(nodes[n].entry, nodes[n].parent, baseCount + static_cast<int>(n));
    stack = moved(stack);
    for (int& f : furthest) f = moved(f);
    for (std::size_t k = 0; k < std::min(recentCount, kRecent); ++k)
      recent[k].stack = moved(recent[k].stack);
    for (Choice& c : choices) {
      c.stack = moved(c.stack);
      c.state = moved(c.state);
    }
    KeySet keptDead;
    keptDead.reserve(dead.size());
    dead.forEach([&](std::uint64_t key) {
      const int old = static_cast<int>(static_cast<std::uint32_t>(key));
      const int now =
          old < baseCount || old - baseCount < static_cast<int>(remap.size()) ? moved(old) : -1;
      if (now >= 0) keptDead.insert(stateKey(static_cast<std::size_t>(key >> 32), now));
    });
    dead = std::move(keptDead);
    // The next compaction waits for at least as many new nodes as it will
    // walk: kept nodes and remembered dead states alike, so that its cost
    // is spread over the pushes that make it necessary.
    compactAt = nodes.size() + std::max({kCompactMinimum, 3 * nodes.size(), dead.size()});
  }

  const LoadedGrammar& grammar;
  const Grammar& model;
  const std::vector<Token>& tokens;
  std::size_t firstToken = 0;  // the index in the whole input of tokens[0]
  int endTerminal;
  int emptyTerminal;
  bool logging;

  std::vector<Terminals> starts;  // startsOf, by non-terminal
  std::vector<char> startsKnown;

  // The log is persistent as the stack is: each event names the one before
  // it on its path, so backtracking only moves the head. A replayed
  // exploration's events are one splice: the events from its start to an
  // end, walked when the log is taken.
  struct LogNode {
    Event event;
    int prev;
    int spliceFrom;
    int spliceTo;
    bool splice;
  };
  std::vector<LogNode> logNodes;
  int logHead = -1;

  std::vector<Node> nodes;  // the nodes above the base, node baseCount first
  // The stack that a resumed parse began with: node n below baseCount is
  // the fast path's entry base[n], on node n - 1.
  const FastParseTables* baseTables = nullptr;
  const std::int32_t* base = nullptr;
  int baseCount = 0;
  int stack = -1;
  std::size_t cursor = 1;
  std::size_t pendingAt = kNone;  // the token before which a repair put one in
  int pendingTerminal = 0;
  std::vector<Choice> choices;
  std::vector<Exploration> explorations;
  std::size_t retired = 0;  // explorations below this index were cut off by a recovery
  std::unordered_map<ExplorationKey, int, ExplorationKeyHash> memo;
  struct InternSlot {
    std::uint32_t hash = 0;
    int node = -1;
  };
  std::vector<InternSlot> internSlots;  // see intern
  std::size_t interned = 0;
  KeySet dead;  // states (cursor, stack) whose every way on failed
  std::size_t furthestCursor = 0;
  std::vector<int> furthest;  // stacks of the paths that failed there
  // The states just after the last tokens matched (since the last
  // recovery), where repairs before the error's token start from.
  struct Recent {
    std::size_t cursor;
    int stack;
  };
  static constexpr std::size_t kRecent = 3;
  Recent recent[kRecent] = {};
  std::size_t recentCount = 0;
  std::size_t lastReported = kNone;
  StepCount steps = 0;
  StepCount stepLimit = 0;
  std::size_t compactAt = kCompactMinimum;
};

}  // namespace

BacktrackResult parseBacktracking(const LoadedGrammar& grammar, const std::vector<Token>& tokens,
                                  int endTerminal, int emptyTerminal, bool logging, Symbol* start,
                                  Symbol* end, const BacktrackStart* from) {
  Run run(grammar, tokens, endTerminal, emptyTerminal, logging);
  if (from != nullptr)
    run.resume(*from->tables, *from->state, from->firstToken);
  else
    run.parse(start, end);
  BacktrackResult result;
  if (logging && run.syntaxErrors == 0 && !run.abandoned) result.log = run.takeLog();
  result.syntaxErrors = run.syntaxErrors;
  result.abandoned = run.abandoned;
  result.failures = std::move(run.failures);
  return result;
}

}  // namespace synlib
