#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <unordered_map>

#include "engine.h"
#include "noinline.h"
#include "scan_step.h"

namespace synlib {

namespace {

// Fills `t.chains` from `t.cells`: each cell followed into the cells that
// its head's row holds for the same column, as far as they hold a rule
// (see FastParseTables::chains). Chains that push the same codes share
// them in `program`.
void addChains(FastParseTables& t) {
  using Cell = FastParseTables::FastCell;
  using Chain = FastParseTables::ChainCell;
  t.chains.assign(t.cells.size(), Chain{});
  t.maxChainPush = 0;
  std::map<std::vector<std::int32_t>, std::uint32_t> sharedAt;
  std::vector<std::int32_t> codes;
  auto pushedOf = [&t](const Cell& cell) { return t.program.begin() + cell.entries; };
  for (std::size_t at = 0; at < t.cells.size(); ++at) {
    const Cell& first = t.cells[at];
    Chain& chain = t.chains[at];
    chain.pushed = first.pushed;
    if (first.pushed < 0) continue;
    const std::size_t column = at % t.columns;
    codes.assign(pushedOf(first), pushedOf(first) + first.pushed);
    std::uint64_t steps = first.steps;
    std::int32_t head = first.head;
    std::size_t links = 1;
    while (head != 0 || !codes.empty()) {
      if (head == 0) {  // an empty expansion: the entry below it comes next
        head = codes.back();
        codes.pop_back();
        continue;
      }
      if (head > 0 || links == FastParseTables::kChainLinks) break;
      const std::uint32_t folded = static_cast<std::uint32_t>(-(head + 1));
      const Cell& next = t.cells[(folded >> 1) + column];
      if (next.pushed < 0 ||
          codes.size() + static_cast<std::size_t>(next.pushed) > FastParseTables::kChainPush)
        break;
      const std::uint64_t more = steps + next.steps + (folded & 1);
      if (more > std::numeric_limits<std::uint32_t>::max()) break;
      steps = more;
      codes.insert(codes.end(), pushedOf(next), pushedOf(next) + next.pushed);
      head = next.head;
      ++links;
    }
    chain.head = head;
    chain.steps = static_cast<std::uint32_t>(steps);
    chain.pushed = static_cast<std::int32_t>(codes.size());
    chain.last = codes.empty() ? 0 : codes.back();
    chain.entries = first.entries;
    if (links > 1) {  // (otherwise the codes begin the first cell's)
      const auto [shared, added] =
          sharedAt.try_emplace(codes, static_cast<std::uint32_t>(t.program.size()));
      if (added) t.program.insert(t.program.end(), codes.begin(), codes.end());
      chain.entries = shared->second;
    }
    t.maxChainPush = std::max(t.maxChainPush, codes.size());
  }
}

// Fills `t.elementChains` from `t.cells` (see FastParseTables::elementChains).
void addElementChains(FastParseTables& t) {
  using Cell = FastParseTables::FastCell;
  t.elementChains.assign(t.cells.size(), FastParseTables::ElementChain{});
  t.maxElementPush = 0;
  std::vector<std::int32_t> ids;
  auto idsOf = [&t](const Cell& cell) {
    return t.program.begin() + cell.entries + static_cast<std::uint32_t>(cell.pushed);
  };
  for (std::size_t at = 0; at < t.cells.size(); ++at) {
    const Cell& first = t.cells[at];
    FastParseTables::ElementChain& chain = t.elementChains[at];
    chain.pushed = first.pushed;
    if (first.pushed < 0) continue;
    const std::size_t column = at % t.columns;
    ids.assign(idsOf(first), idsOf(first) + first.pushed);
    std::uint64_t steps = first.steps;
    std::int32_t head = first.head;
    std::int32_t headId = first.headId;
    for (std::size_t links = 1; head < 0 && links < FastParseTables::kChainLinks; ++links) {
      const std::uint32_t folded = static_cast<std::uint32_t>(-(head + 1));
      const Cell& next = t.cells[(folded >> 1) + column];
      const std::size_t closing = folded & 1;
      if (next.pushed < 0 || ids.size() + closing + static_cast<std::size_t>(next.pushed) >
                                 FastParseTables::kChainPush)
        break;
      const std::uint64_t more = steps + next.steps + closing;
      if (more > std::numeric_limits<std::uint32_t>::max()) break;
      steps = more;
      if (closing != 0) ids.push_back(-headId - 1);
      ids.insert(ids.end(), idsOf(next), idsOf(next) + next.pushed);
      head = next.head;
      headId = next.headId;
    }
    chain.head = head;
    chain.headId = headId;
    chain.steps = static_cast<std::uint32_t>(steps);
    chain.pushed = static_cast<std::int32_t>(ids.size());
    chain.entries = static_cast<std::uint32_t>(t.program.size());
    t.program.insert(t.program.end(), ids.begin(), ids.end());
    t.maxElementPush = std::max(t.maxElementPush, ids.size());
  }
}

}  // namespace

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
    bool emptyBelow = false;  // (rhs is in push order: the last element first)
    for (PruleRHSymbol* element : rhs) {
      Symbol* symbol = element->getSymbol();
      if (symbol->getNumber() < kFirstNonTerminalNumber && symbol->getNumber() == emptyTerminal) {
        ++cell.steps;
        emptyBelow = true;
        continue;
      }
      if (emptyBelow) t.statesMatch = false;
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
  for (const TableEntry& e : entries) {
    FastCell& cell = t.cells[e.row * t.columns + static_cast<std::size_t>(t.columnOf[e.terminal])];
    if (e.rule != nullptr)
      cell = cellOf[e.rule];
    else
      cell.pushed = -2;
  }
  addChains(t);
  addElementChains(t);
  t.program.resize(t.program.size() + kCopied, 0);
  return tables;
}

namespace {

constexpr std::size_t kScanChunk = 4096;  // tokens scanned ahead of the fast parse

// The fast path over tokens that `scan` delivers as it goes; kShortRules
// when no rule pushes more than one block of kCopied entries. True when the
// parse accepted, with the events in `log` (kEvents); false when it met
// something that the backtracking parse must decide. The scan is left
// wherever the parse stopped. A function of its own, whose variables stay
// in registers rather than share them with the rest of ParseDriver::parse.
//
// With `windowed`, the tokens pass through a window of kScanChunk: each
// refill drops the tokens read (scanWindow), so that what the parse holds
// doesn't grow with the input; a logging parse then hands its events to
// `flush` before each refill and at the end, and `release` (when set) learns
// after each refill where the window now begins.
//
// The stack holds element indexes (and closing markers), as the logging
// parse needs; kEvents: the events go to `log`. When it answers false,
// `stop` (unless null) learns where and in what state. (A parse without a
// log runs parsePlain.)
template <bool kEvents, bool kShortRules>
SYNLIB_NOINLINE bool parseFast(const FastParseTables& t, TokenScan& scan,
                               const std::vector<Token>& tokens, bool windowed,
                               std::vector<Event>& log, EventFlush* flush,
                               const InputRelease* release, FastStop* stop) {
  using Tables = FastParseTables;
  constexpr std::size_t kCopied = Tables::kCopied;
  // A parse without a log takes each chain of expansions in one step.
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
  // An entry is an element's index (a closing marker -index - 1).
  *top++ = 1;
  *top++ = 0;

  if (windowed) {
    scan.scanWindow(kScanChunk, kEvents);
  } else {
    scan.scanTo(kScanChunk);
  }
  const Token* current = tokens.data();  // the lookahead
  const Token* scanned = current + tokens.size();
  // The steps left to the backtracking parse's limit: each expansion takes
  // its rule's steps (with a closing marker's when traced), each matched
  // token one. The limit grows with the tokens scanned.
  StepCount stepLimit = stepLimitFor(t.measure, scan.tokenCount());
  // (64 bits on every system, as the backtracking parse counts, so the
  // budget follows its limit exactly.)
  std::int64_t budget = static_cast<std::int64_t>(stepLimit);
  // Answers false, telling `stop` why and where.
  auto halt = [&](FastStop::Reason why) {
    if (stop != nullptr) {
      stop->reason = why;
      stop->token =
          scan.tokenCount() - tokens.size() + static_cast<std::size_t>(current - tokens.data());
      stop->steps = static_cast<StepCount>(static_cast<std::int64_t>(stepLimit) - budget);
      // (the parse is over: its stack is handed over)
      store.resize(static_cast<std::size_t>(top - store.data()));
      stop->stack.swap(store);
    }
    return false;
  };
  int lookahead = current->terminal;
  if (static_cast<unsigned>(lookahead) >= kFirstNonTerminalNumber) return halt(FastStop::kOutside);
  std::size_t column = static_cast<std::uint32_t>(columnOf[lookahead]);
  while (true) {
    std::int32_t code = *--top;
    if (code < 0) {
      const std::size_t closed = static_cast<std::size_t>(-(code + 1));
      if (kEvents)
        log.push_back(Event{Event::kClose, elements[closed].element, elements[closed].symbol, 0});
      continue;
    }
    std::size_t id = static_cast<std::size_t>(code);
    code = elements[id].code;
    // A non-terminal: expand it, and go on with its rule's first element.
    while (code < 0) {
      const std::uint32_t folded = static_cast<std::uint32_t>(-(code + 1));
      const Tables::FastCell& cell = cells[(folded >> 1) + column];
      if (cell.pushed < 0)
        return halt(cell.pushed == -1 ? FastStop::kSyntax : FastStop::kAmbiguous);
      budget -= static_cast<std::int64_t>(cell.steps) + (folded & 1);
      if (budget < 0) return halt(FastStop::kOther);
      if (top > limit) {
        const std::size_t depth = static_cast<std::size_t>(top - store.data());
        store.resize(2 * store.size() + headroom);
        top = store.data() + depth;
        limit = store.data() + store.size() - headroom;
      }
      if (folded & 1) {
        *top++ = -static_cast<std::int32_t>(id) - 1;
        if (kEvents)
          log.push_back(Event{Event::kOpen, elements[id].element, elements[id].symbol,
                              static_cast<std::size_t>(current - tokens.data())});
      }
      // Whole blocks: the program is padded, the stack has headroom, and
      // what lands above the new top is never read.
      const std::size_t pushed = static_cast<std::uint32_t>(cell.pushed);
      const std::int32_t* from = program + cell.entries + pushed;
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
    if (code != lookahead) return halt(FastStop::kSyntax);
    if (kEvents)
      log.push_back(Event{Event::kToken, elements[id].element, code,
                          static_cast<std::size_t>(current - tokens.data())});
    if (code == endTerminal) {
      if (budget < 1) return halt(FastStop::kOther);
      if (kEvents && flush != nullptr) return flush->flush(log, tokens);
      return true;
    }
    --budget;
    if (++current == scanned) {
      const std::size_t next = windowed ? 0 : static_cast<std::size_t>(current - tokens.data());
      if (kEvents && windowed) {
        if (!flush->flush(log, tokens)) return halt(FastStop::kOther);
        log.clear();
      }
      if (windowed) {
        scan.scanWindow(kScanChunk, kEvents);
      } else {
        scan.scanTo(next + kScanChunk);
      }
      if (tokens.size() == next) return halt(FastStop::kOther);  // (no end token: can't happen)
      if (windowed && release != nullptr) (*release)(tokens.front().offset);
      current = tokens.data() + next;
      scanned = tokens.data() + tokens.size();
      const StepCount grown = stepLimitFor(t.measure, scan.tokenCount());
      budget += static_cast<std::int64_t>(grown) - static_cast<std::int64_t>(stepLimit);
      stepLimit = grown;
    }
    lookahead = current->terminal;
    if (static_cast<unsigned>(lookahead) >= kFirstNonTerminalNumber)
      return halt(FastStop::kOutside);
    column = static_cast<std::uint32_t>(columnOf[lookahead]);
  }
}

// The state of a parse without a log between two runs of its loop. The
// stack's top entry is kept apart from the store, in `above`, so that a pop
// never waits for the store's memory.
struct PlainState {
  std::int32_t* top;          // one past the store's top entry
  const std::int32_t* limit;  // a larger top needs a larger store
  std::int32_t above;         // the stack's top entry
  const Token* current;       // the lookahead
  const Token* scanned;       // one past the last token scanned
  std::int64_t budget;        // the steps left to the backtracking parse's limit
  // A parse that takes its tokens one at a time (kTaking): the scan's
  // common path and its place, the lookahead, and the tokens taken (the
  // lookahead's included).
  PlainScan plain;
  const unsigned char* p;
  const unsigned char* end;
  int lookahead;
  std::size_t taken;
};

// Why the loop of a parse without a log ended. A taking parse: kTake, the
// common path can't take the next token (the full path must); kChunk, the
// lookahead is the last of a chunk of kScanChunk tokens.
// Writes the entries but the last of a chain's `pushed` at `from` to `to`
// on, in whole blocks of kCopied: the program is padded and the store has
// headroom, so what lands beyond them is never read. With kShortRules no
// chain pushes more than one block.
template <bool kShortRules>
SYNLIB_ALWAYS_INLINE void copyBlocks(std::int32_t* to, const std::int32_t* from,
                                     std::size_t pushed) {
  constexpr std::size_t kCopied = FastParseTables::kCopied;
  std::memcpy(to, from, kCopied * sizeof *to);
  if (!kShortRules) {
    for (std::size_t copied = kCopied; copied + 1 < pushed; copied += kCopied)
      std::memcpy(to + copied, from + copied, kCopied * sizeof *to);
  }
}

enum class PlainExit {
  kAccepted,
  kRefill,
  kGrow,
  kSyntax,
  kAmbiguous,
  kBudget,
  kOutside,
  kTake,
  kChunk
};

// Runs the parse without a log from `state` until it accepts, stops, has
// read every token scanned (kRefill: `current` is `scanned`) or needs a
// larger store (kGrow: the state is the one before the expansion). A
// function of its own without a call, whose variables keep every register.
// kTaking: the tokens come from scanToken as the loop needs them.
template <bool kShortRules, bool kTaking>
SYNLIB_NOINLINE PlainExit runPlain(const FastParseTables& t, PlainState& state) {
  using Chain = FastParseTables::ChainCell;
  const Chain* const chains = t.chains.data();
  const std::int32_t* const columnOf = t.columnOf.data();
  const std::int32_t* const program = t.program.data();
  const int endTerminal = t.endTerminal;
  std::int32_t* top = state.top;
  const std::int32_t* const limit = state.limit;
  std::int32_t above = state.above;
  const Token* current = state.current;
  const Token* const scanned = state.scanned;
  std::int64_t budget = state.budget;
  const PlainScan plain = state.plain;
  const unsigned char* p = state.p;
  const unsigned char* const end = state.end;
  std::size_t taken = state.taken;
  PlainExit exit = PlainExit::kAccepted;
  int lookahead = kTaking ? state.lookahead : current->terminal;
  if (static_cast<unsigned>(lookahead) >= kFirstNonTerminalNumber) {
    exit = PlainExit::kOutside;
    goto done;
  }
  {
    // The lookahead's column: a row's cell is at the row's offset from it.
    const Chain* row = chains + columnOf[lookahead];
    while (true) {
      std::int32_t code = above;
      above = *--top;
      // A non-terminal: take its chain, and go on with the chain's head.
      while (code < 0) {
        if (top > limit) {
          *top++ = above;
          above = code;
          exit = PlainExit::kGrow;
          goto done;
        }
        const std::uint32_t folded = static_cast<std::uint32_t>(-(code + 1));
        const Chain& cell = row[folded >> 1];
        if (cell.pushed < 0) {
          exit = cell.pushed == -1 ? PlainExit::kSyntax : PlainExit::kAmbiguous;
          goto done;
        }
        budget -= static_cast<std::int64_t>(cell.steps) + (folded & 1);
        if (budget < 0) {
          exit = PlainExit::kBudget;
          goto done;
        }
        // The old top goes to the store, and the entries but the last
        // above it, in whole blocks: the program is padded, the store has
        // headroom, and what lands above the new top is never read.
        const std::size_t pushed = static_cast<std::uint32_t>(cell.pushed);
        const std::int32_t* from = program + cell.entries;
        *top = above;
        copyBlocks<kShortRules>(top + 1, from, pushed);
        top += pushed;
        above = pushed != 0 ? cell.last : above;
        code = cell.head;
      }
      if (code == 0) continue;  // the expansion was empty
      // A terminal: it must be the lookahead.
      if (code != lookahead) {
        exit = PlainExit::kSyntax;
        break;
      }
      if (code == endTerminal) {
        exit = budget < 1 ? PlainExit::kBudget : PlainExit::kAccepted;
        break;
      }
      --budget;
      if (kTaking) {
        // (scanToken answers terminals from 1 to 399.)
        const unsigned char* start = nullptr;
        lookahead = scanToken(plain, p, end, start);
        if (lookahead == 0) {
          exit = PlainExit::kTake;
          break;
        }
        row = chains + columnOf[lookahead];
        if ((++taken & (kScanChunk - 1)) == 0) {
          exit = PlainExit::kChunk;
          break;
        }
        continue;
      }
      if (++current == scanned) {
        exit = PlainExit::kRefill;
        break;
      }
      lookahead = current->terminal;
      if (static_cast<unsigned>(lookahead) >= kFirstNonTerminalNumber) {
        exit = PlainExit::kOutside;
        break;
      }
      row = chains + columnOf[lookahead];
    }
  }
done:
  state.top = top;
  state.above = above;
  state.current = current;
  state.budget = budget;
  state.p = p;
  state.lookahead = lookahead;
  state.taken = taken;
  return exit;
}

// The fast path without a log: the stack holds codes alone, and each chain
// of expansions that one lookahead decides is taken in one step (`chains`).
// Otherwise as parseFast: the same tokens scanned, the same budget, the
// same stops.
//
// kTaking (windowed, and no token count that the input can hold saturates
// the step limit): no window; the loop takes each token from the scanner's
// common path as it needs it, and TokenScan::takeOne takes the others. The
// budget holds the limit of the tokens granted, a chunk of kScanChunk
// ahead of those taken at a time (never more than the input can hold); an
// accepting parse is held to the limit of the tokens it took. `release`
// learns at each chunk's end where the scan stood at the one before.
template <bool kShortRules, bool kTaking>
SYNLIB_NOINLINE bool parsePlain(const FastParseTables& t, TokenScan& scan,
                                const std::vector<Token>& tokens, bool windowed,
                                const InputRelease* release, FastStop* stop) {
  // Above the top there is always room for one more chain's entries,
  // copied in whole blocks of kCopied.
  const std::size_t headroom = t.maxChainPush + 1 + FastParseTables::kCopied;
  std::vector<std::int32_t> store(256 + headroom);
  store[0] = 0;  // (read by the pop of the end entry, never taken)
  store[1] = t.elements[1].code;
  PlainState state{};
  state.top = store.data() + 2;
  state.limit = store.data() + store.size() - headroom;
  state.above = t.elements[0].code;
  // A taking parse: the common path's own leads, and the tokens that it
  // took when the full path took the last one.
  const std::uint32_t* leads = nullptr;
  std::size_t atSlow = 0;
  std::size_t most = 0;  // the tokens that the input can hold
  std::size_t granted = 0;
  const unsigned char* bytes = nullptr;
  const unsigned char* passed = nullptr;  // where the scan stood at the last chunk's end
  // Takes the next token by the full path.
  auto takeSlow = [&]() {
    const TokenScan::Taken slow = scan.takeOne(state.p, state.taken - atSlow);
    ++state.taken;
    atSlow = state.taken;
    state.lookahead = slow.terminal;
    state.p = slow.position;
    state.plain.leads = slow.common ? leads : kSlowLeads;
  };
  if (kTaking) {
    state.plain = scan.plainTables();
    leads = state.plain.leads;
    bytes = scan.inputBegin();
    state.p = scan.position();
    state.end = scan.inputEnd();
    most = static_cast<std::size_t>(state.end - state.p) + 1;
    granted = std::min(kScanChunk, most);
    passed = state.p;
    takeSlow();
  } else if (windowed) {
    scan.scanWindow(kScanChunk);
  } else {
    scan.scanTo(kScanChunk);
  }
  if (!kTaking) {
    state.current = tokens.data();
    state.scanned = tokens.data() + tokens.size();
  }
  // The steps left to the backtracking parse's limit, as parseFast counts:
  // the limit grows with the tokens scanned.
  StepCount stepLimit = stepLimitFor(t.measure, kTaking ? granted : scan.tokenCount());
  state.budget = static_cast<std::int64_t>(stepLimit);
  FastStop::Reason why = FastStop::kOther;
  while (true) {
    PlainExit exit = runPlain<kShortRules, kTaking>(t, state);
    if (kTaking && exit == PlainExit::kAccepted) {
      // Held to the limit of the tokens taken.
      const StepCount exact = stepLimitFor(t.measure, state.taken);
      state.budget -= static_cast<std::int64_t>(stepLimit) - static_cast<std::int64_t>(exact);
      stepLimit = exact;
      if (state.budget < 1) exit = PlainExit::kBudget;
    }
    if (exit == PlainExit::kAccepted) return true;
    if (exit == PlainExit::kGrow) {
      const std::size_t depth = static_cast<std::size_t>(state.top - store.data());
      store.resize(2 * store.size() + headroom);
      state.top = store.data() + depth;
      state.limit = store.data() + store.size() - headroom;
      continue;
    }
    if (kTaking && (exit == PlainExit::kTake || exit == PlainExit::kChunk)) {
      if (exit == PlainExit::kTake) {
        takeSlow();
        if ((state.taken & (kScanChunk - 1)) != 0) continue;
      }
      // A chunk's end: a chunk more granted, and the input before where
      // the scan stood at the last chunk's end given back.
      const std::size_t more = std::min(granted + kScanChunk, most);
      const StepCount grown = stepLimitFor(t.measure, more);
      state.budget += static_cast<std::int64_t>(grown) - static_cast<std::int64_t>(stepLimit);
      stepLimit = grown;
      granted = more;
      if (release != nullptr) (*release)(static_cast<std::size_t>(passed - bytes));
      passed = state.p;
      continue;
    }
    if (exit != PlainExit::kRefill) {
      why = exit == PlainExit::kSyntax      ? FastStop::kSyntax
            : exit == PlainExit::kAmbiguous ? FastStop::kAmbiguous
            : exit == PlainExit::kOutside   ? FastStop::kOutside
                                            : FastStop::kOther;
      break;
    }
    if (kTaking) break;  // (a taking parse has no refill)
    const std::size_t next = windowed ? 0 : static_cast<std::size_t>(state.current - tokens.data());
    if (windowed) {
      scan.scanWindow(kScanChunk);
    } else {
      scan.scanTo(next + kScanChunk);
    }
    if (tokens.size() == next) break;  // (no end token: can't happen)
    if (windowed && release != nullptr) (*release)(tokens.front().offset);
    state.current = tokens.data() + next;
    state.scanned = tokens.data() + tokens.size();
    const StepCount grown = stepLimitFor(t.measure, scan.tokenCount());
    state.budget += static_cast<std::int64_t>(grown) - static_cast<std::int64_t>(stepLimit);
    stepLimit = grown;
  }
  if (stop != nullptr) {
    stop->reason = why;
    stop->token = kTaking ? state.taken - 1
                          : scan.tokenCount() - tokens.size() +
                                static_cast<std::size_t>(state.current - tokens.data());
    stop->steps = static_cast<StepCount>(static_cast<std::int64_t>(stepLimit) - state.budget);
  }
  return false;
}

}  // namespace

bool parseFastPath(const FastParseTables& tables, TokenScan& scan, const std::vector<Token>& tokens,
                   bool logging, bool windowed, std::vector<Event>& log, EventFlush* flush,
                   const InputRelease* release, FastStop* stop) {
  if (release != nullptr && !*release) release = nullptr;
  // Rules (chains, without a log) that push no more than one block copy
  // theirs in one step.
  constexpr std::size_t kBlock = FastParseTables::kCopied;
  // A logging parse keeps its window only when it has somewhere to flush.
  if (logging)
    return tables.maxPush <= kBlock ? parseFast<true, true>(tables, scan, tokens, flush != nullptr,
                                                            log, flush, release, stop)
                                    : parseFast<true, false>(tables, scan, tokens, flush != nullptr,
                                                             log, flush, release, stop);
  // A windowed parse takes its tokens one at a time when no token count
  // that the input can hold saturates the step limit.
  const std::size_t most = static_cast<std::size_t>(scan.inputEnd() - scan.position()) + 1;
  if (windowed && stepLimitFor(tables.measure, most) < kMaxStepCount)
    return tables.maxChainPush <= kBlock
               ? parsePlain<true, true>(tables, scan, tokens, true, release, stop)
               : parsePlain<false, true>(tables, scan, tokens, true, release, stop);
  return tables.maxChainPush <= kBlock
             ? parsePlain<true, false>(tables, scan, tokens, windowed, release, stop)
             : parsePlain<false, false>(tables, scan, tokens, windowed, release, stop);
}

namespace {

// The loop of runPrefix: a parse without a log on the stack of element
// indexes and closing markers (as parseFast keeps it), each chain of
// expansions that one lookahead decides taken in one step
// (`elementChains`), its top entry kept apart from the store, in `above`,
// as runPlain keeps it. Exits as runPlain.
template <bool kShortRules>
SYNLIB_NOINLINE PlainExit runElements(const FastParseTables& t, PlainState& state) {
  using Chain = FastParseTables::ElementChain;
  const Chain* const chains = t.elementChains.data();
  const std::int32_t* const columnOf = t.columnOf.data();
  const std::int32_t* const program = t.program.data();
  const FastParseTables::FastElement* const elements = t.elements.data();
  const int endTerminal = t.endTerminal;
  std::int32_t* top = state.top;
  const std::int32_t* const limit = state.limit;
  std::int32_t above = state.above;
  const Token* current = state.current;
  const Token* const scanned = state.scanned;
  std::int64_t budget = state.budget;
  PlainExit exit = PlainExit::kAccepted;
  int lookahead = current->terminal;
  if (static_cast<unsigned>(lookahead) >= kFirstNonTerminalNumber) {
    exit = PlainExit::kOutside;
    goto done;
  }
  {
    std::size_t column = static_cast<std::uint32_t>(columnOf[lookahead]);
    while (true) {
      const std::int32_t entry = above;
      above = *--top;
      if (entry < 0) continue;  // a closing marker
      std::int32_t id = entry;
      std::int32_t code = elements[id].code;
      // A non-terminal: expand it, and go on with its rule's first element.
      while (code < 0) {
        if (top > limit) {
          *top++ = above;
          above = id;
          exit = PlainExit::kGrow;
          goto done;
        }
        const std::uint32_t folded = static_cast<std::uint32_t>(-(code + 1));
        const Chain& cell = chains[(folded >> 1) + column];
        if (cell.pushed < 0) {
          exit = cell.pushed == -1 ? PlainExit::kSyntax : PlainExit::kAmbiguous;
          goto done;
        }
        budget -= static_cast<std::int64_t>(cell.steps) + (folded & 1);
        if (budget < 0) {
          exit = PlainExit::kBudget;
          goto done;
        }
        if (folded & 1) {
          *top++ = above;
          above = -id - 1;
        }
        // The old top goes to the store, and the entries but the last
        // above it, in whole blocks (see runPlain).
        const std::size_t pushed = static_cast<std::uint32_t>(cell.pushed);
        if (pushed != 0) {
          const std::int32_t* from = program + cell.entries;
          *top = above;
          copyBlocks<kShortRules>(top + 1, from, pushed);
          top += pushed;
          above = from[pushed - 1];
        }
        code = cell.head;
        id = cell.headId;
      }
      if (code == 0) continue;  // the expansion was empty
      if (code != lookahead) {
        exit = PlainExit::kSyntax;
        break;
      }
      if (code == endTerminal) {
        exit = budget < 1 ? PlainExit::kBudget : PlainExit::kAccepted;
        break;
      }
      --budget;
      if (++current == scanned) {
        exit = PlainExit::kRefill;
        break;
      }
      lookahead = current->terminal;
      if (static_cast<unsigned>(lookahead) >= kFirstNonTerminalNumber) {
        exit = PlainExit::kOutside;
        break;
      }
      column = static_cast<std::uint32_t>(columnOf[lookahead]);
    }
  }
done:
  state.top = top;
  state.above = above;
  state.current = current;
  state.budget = budget;
  return exit;
}

// Runs the fast path without a log on the stack that the logging parse
// keeps, over the tokens that `scan` delivers (through a window of
// kScanChunk when `windowed`, its tokens located), and stops where it would
// look at token `count` (by its index in the whole input), which is made a
// lookahead outside the tables while it is in `tokens` (its terminal is put
// back). True when it gets there, with `state` the parse's state: the steps
// taken, the stack as FastStop tells it. Otherwise as parseFast: the same
// tokens, budget and stops.
template <bool kShortRules>
bool runPrefix(const FastParseTables& t, TokenScan& scan, std::vector<Token>& tokens, bool windowed,
               std::size_t count, FastStop& state) {
  // Above the top there is always room for one more chain: the old top,
  // its closing marker and its entries in whole blocks of kCopied.
  const std::size_t headroom = t.maxElementPush + 2 + FastParseTables::kCopied;
  std::vector<std::int32_t> store(256 + headroom);
  store[0] = 0;  // (read by the pop of the end entry, never taken)
  store[1] = 1;
  PlainState plain{};
  plain.top = store.data() + 2;
  plain.limit = store.data() + store.size() - headroom;
  plain.above = 0;
  Token* marked = nullptr;
  int terminal = 0;
  auto scanOn = [&](std::size_t next) {
    if (marked != nullptr) marked->terminal = terminal;
    marked = nullptr;
    if (windowed) {
      scan.scanWindow(kScanChunk, true);
    } else {
      scan.scanTo(next + kScanChunk);
    }
    const std::size_t first = scan.tokenCount() - tokens.size();
    if (count >= first && count < scan.tokenCount()) {
      marked = &tokens[count - first];
      terminal = marked->terminal;
      marked->terminal = kFirstNonTerminalNumber;
    }
  };
  scanOn(0);
  plain.current = tokens.data();
  plain.scanned = tokens.data() + tokens.size();
  StepCount stepLimit = stepLimitFor(t.measure, scan.tokenCount());
  plain.budget = static_cast<std::int64_t>(stepLimit);
  PlainExit exit;
  while (true) {
    exit = runElements<kShortRules>(t, plain);
    if (exit == PlainExit::kGrow) {
      const std::size_t depth = static_cast<std::size_t>(plain.top - store.data());
      store.resize(2 * store.size() + headroom);
      plain.top = store.data() + depth;
      plain.limit = store.data() + store.size() - headroom;
      continue;
    }
    if (exit != PlainExit::kRefill) break;
    const std::size_t next = windowed ? 0 : static_cast<std::size_t>(plain.current - tokens.data());
    scanOn(next);
    if (tokens.size() == next) break;  // (no end token: can't happen)
    plain.current = tokens.data() + next;
    plain.scanned = tokens.data() + tokens.size();
    const StepCount grown = stepLimitFor(t.measure, scan.tokenCount());
    plain.budget += static_cast<std::int64_t>(grown) - static_cast<std::int64_t>(stepLimit);
    stepLimit = grown;
  }
  if (marked != nullptr) marked->terminal = terminal;
  state = FastStop{};
  state.token =
      scan.tokenCount() - tokens.size() + static_cast<std::size_t>(plain.current - tokens.data());
  if (exit != PlainExit::kOutside || state.token != count) return false;
  state.reason = FastStop::kOutside;
  state.steps = static_cast<StepCount>(static_cast<std::int64_t>(stepLimit) - plain.budget);
  // The stack, bottom first: the store above its first entry, then the top
  // (moved in place: a deep stack is not copied).
  *plain.top++ = plain.above;
  store.resize(static_cast<std::size_t>(plain.top - store.data()));
  store.erase(store.begin());
  state.stack.swap(store);
  return true;
}

}  // namespace

bool runFastPrefix(const FastParseTables& tables, TokenScan& scan, std::vector<Token>& tokens,
                   std::size_t count, FastStop& state) {
  if (count >= tokens.size()) return false;
  return tables.maxElementPush <= FastParseTables::kCopied
             ? runPrefix<true>(tables, scan, tokens, false, count, state)
             : runPrefix<false>(tables, scan, tokens, false, count, state);
}

bool runFastWindow(const FastParseTables& tables, TokenScan& scan, std::vector<Token>& window,
                   std::size_t count, FastStop& state) {
  return tables.maxElementPush <= FastParseTables::kCopied
             ? runPrefix<true>(tables, scan, window, true, count, state)
             : runPrefix<false>(tables, scan, window, true, count, state);
}

}  // namespace synlib
