#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <unordered_map>

#include "engine.h"
#include "noinline.h"

namespace synlib {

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
// kIds: the stack holds element indexes (and closing markers), as the
// logging parse needs; kEvents: the events go to `log`. When it answers
// false, `stop` (unless null) learns where and, with kIds, in what state.
template <bool kIds, bool kEvents, bool kShortRules>
SYNLIB_NOINLINE bool parseFast(const FastParseTables& t, TokenScan& scan,
                               const std::vector<Token>& tokens, bool windowed,
                               std::vector<Event>& log, EventFlush* flush,
                               const InputRelease* release, FastStop* stop) {
  static_assert(kIds || !kEvents, "events name elements");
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
  // With kIds an entry is an element's index (a closing marker
  // -index - 1); otherwise its code.
  *top++ = kIds ? 1 : elements[1].code;
  *top++ = kIds ? 0 : elements[0].code;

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
      if (kIds) {  // (the parse is over: its stack is handed over)
        store.resize(static_cast<std::size_t>(top - store.data()));
        stop->stack.swap(store);
      }
    }
    return false;
  };
  int lookahead = current->terminal;
  if (static_cast<unsigned>(lookahead) >= kFirstNonTerminalNumber) return halt(FastStop::kOutside);
  std::size_t column = static_cast<std::uint32_t>(columnOf[lookahead]);
  while (true) {
    std::int32_t code = *--top;
    std::size_t id = 0;
    if (kIds) {
      if (code < 0) {
        const std::size_t closed = static_cast<std::size_t>(-(code + 1));
        if (kEvents)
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
      if (kIds && (folded & 1)) {
        *top++ = -static_cast<std::int32_t>(id) - 1;
        if (kEvents)
          log.push_back(Event{Event::kOpen, elements[id].element, elements[id].symbol,
                              static_cast<std::size_t>(current - tokens.data())});
      }
      // Whole blocks: the program is padded, the stack has headroom, and
      // what lands above the new top is never read.
      const std::size_t pushed = static_cast<std::uint32_t>(cell.pushed);
      const std::int32_t* from = program + cell.entries + (kIds ? pushed : 0);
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

}  // namespace

bool parseFastPath(const FastParseTables& tables, TokenScan& scan, const std::vector<Token>& tokens,
                   bool logging, bool windowed, std::vector<Event>& log, EventFlush* flush,
                   const InputRelease* release, FastStop* stop) {
  if (release != nullptr && !*release) release = nullptr;
  // Rules that push no more than one block copy theirs in one step.
  const bool shortRules = tables.maxPush <= FastParseTables::kCopied;
  // A logging parse keeps its window only when it has somewhere to flush.
  if (logging)
    return shortRules ? parseFast<true, true, true>(tables, scan, tokens, flush != nullptr, log,
                                                    flush, release, stop)
                      : parseFast<true, true, false>(tables, scan, tokens, flush != nullptr, log,
                                                     flush, release, stop);
  return shortRules ? parseFast<false, false, true>(tables, scan, tokens, windowed, log, nullptr,
                                                    release, stop)
                    : parseFast<false, false, false>(tables, scan, tokens, windowed, log, nullptr,
                                                     release, stop);
}

bool runFastPrefix(const FastParseTables& tables, TokenScan& scan, std::vector<Token>& tokens,
                   std::size_t count, FastStop& state) {
  if (count >= tokens.size()) return false;
  // The parse stops where it would look at token `count`, made for the
  // time of the run a lookahead outside the tables.
  Token& at = tokens[count];
  const int terminal = at.terminal;
  at.terminal = kFirstNonTerminalNumber;
  std::vector<Event> none;
  state = FastStop{};
  if (tables.maxPush <= FastParseTables::kCopied)
    parseFast<true, false, true>(tables, scan, tokens, false, none, nullptr, nullptr, &state);
  else
    parseFast<true, false, false>(tables, scan, tokens, false, none, nullptr, nullptr, &state);
  at.terminal = terminal;
  return state.reason == FastStop::kOutside && state.token == count;
}

}  // namespace synlib
