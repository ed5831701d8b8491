// The parse engines and the contract between them.
//
// A parse runs on the tokens of its input and yields a log of events:
// opening a non-terminal's expansion, matching a token, closing the
// expansion. Two engines make that log:
//
// - The fast path (fast_path.cpp) reads the grammar once into flat tables
//   and runs a plain predictive stack while the input is being scanned. It
//   decides nothing on its own: it answers true only for an input that the
//   backtracking parse would accept with the same log, within the same step
//   limit, and false as soon as it meets anything else (an ambiguous cell, a
//   syntax error, a lookahead outside the tables, the step limit).
// - The backtracking parse (backtrack.cpp) is the oracle. It tries the
//   alternatives of an ambiguous cell in rule order, reports syntax errors
//   and recovers. When the fast path answers false, it decides the whole
//   input, so every outcome and message is its own. It takes it up a few
//   tokens before the fast path stopped, from the fast path's state there,
//   when every choice up to there was forced (the state is then the one it
//   reaches itself, step counts included); otherwise, and for the events
//   of an accepted input, from the start.
//
// The log then drives the replay (expansion_host.cpp), which builds the
// tree and calls the expansion functions; tree_output.cpp prints trees.
#ifndef SYNLIB_PARSER_ENGINE_H
#define SYNLIB_PARSER_ENGINE_H

#include <synlib.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "parser_driver.h"

namespace synlib {

// One event of a parse's log. `token` is the token's index (for kOpen,
// the first token of the expansion).
struct Event {
  enum Kind : unsigned char { kOpen, kToken, kClose } kind;
  PruleRHSymbol* element;
  int symbol;
  std::size_t token;
};

// Whether expanding non-terminal `number` at `element` (null for the start
// symbol) leaves a trace, an opening and a closing event: a helper
// non-terminal without an expansion function leaves none, so that
// repetitions don't deepen the stack and the tree gets no node for it.
inline bool leavesTrace(const Grammar& model, int number, const PruleRHSymbol* element) {
  return !model.at(number).helper || (element != nullptr && element->hasExpansion());
}

// The measure of a grammar that bounds the steps of a parse.
inline std::size_t grammarSize(const Grammar& model) {
  std::size_t size = 16;
  for (int n : model.nonTerminals()) {
    size += 1;
    for (const Rule& r : model.at(n).rules) size += r.elements.size();
  }
  return size;
}

// Steps and budgets are counted in 64 bits on every system: in a 32-bit
// size_t the limit of a few million tokens would wrap, and the 32-bit build
// would refuse what the 64-bit one parses. The largest count stays within
// the signed range that the fast path's budget uses.
using StepCount = std::uint64_t;
constexpr StepCount kMaxStepCount = static_cast<StepCount>(INT64_MAX);

// The steps a parse of `tokens` tokens may take: a bound that no parse
// without left recursion reaches, plus the backtracking budget;
// kMaxStepCount where the product would go beyond it.
inline StepCount stepLimitFor(std::size_t grammarSize, std::size_t tokens) {
  if (StepCount{grammarSize} > (kMaxStepCount - 64) / 4 || StepCount{tokens} >= kMaxStepCount)
    return kMaxStepCount;
  const StepCount perToken = 4 * StepCount{grammarSize} + 64;
  const StepCount count = StepCount{tokens} + 1;
  if (count > (kMaxStepCount - kBacktrackBase) / (perToken + kBacktrackPerToken))
    return kMaxStepCount;
  return count * perToken + kBacktrackBase + kBacktrackPerToken * (count - 1);
}

// --- The fast path ---

// The grammar as the fast path reads it. A stack entry is a code: a
// terminal's number (positive), or for a non-terminal -(2 * row + traced)
// - 1, where row is the offset of its row in `cells` and traced tells that
// its expansion leaves a trace (an opening and a closing event). Columns
// are the lookaheads that some table names, numbered densely, plus one
// that no cell fills, for every other terminal.
struct FastParseTables {
  static constexpr std::size_t kCopied = 4;  // pushed entries copied as one block
  // A chain takes at most this many expansions and pushes at most
  // kChainPush entries: a chain that would go on stops, and the parse goes
  // on from its head as from any cell's (a left-recursive rule's chain
  // ends so).
  static constexpr std::size_t kChainLinks = 32;
  static constexpr std::size_t kChainPush = 64;

  // What one cell tells: the rule to apply, ready to run. The rule's first
  // element is taken at once rather than pushed; the others are pushed from
  // the last to the first (markers and the empty terminal, which the
  // backtracking parse pops unseen, are left out).
  struct FastCell {
    std::int32_t head = 0;      // the first element's code; 0 for an empty rule
    std::int32_t headId = 0;    // its index in elements
    std::int32_t pushed = -1;   // entries pushed; -1: no rule; -2: an ambiguous cell
    std::uint32_t steps = 0;    // the backtracking parse's steps for the expansion and its empties
    std::uint32_t entries = 0;  // where the pushed codes begin in `program` (their
                                // element indexes follow them)
  };
  struct FastElement {
    std::int32_t code;
    int symbol;
    PruleRHSymbol* element;  // null for the start and the end entry
  };

  std::vector<FastCell> cells;  // by row, then column
  // The same cells for a parse without a log, each followed through the
  // expansions that the same lookahead decides: while the head (the
  // element to be taken next) is a non-terminal whose cell for that
  // lookahead holds a rule, the chain goes on into it, and after an empty
  // expansion it goes on with the entry pushed last, taken off again. A
  // chain's cell pushes what is left of what its expansions push, in their
  // order, takes the sum of their steps (with the closing markers' of the
  // traced ones after the first), and its head is where it ended (0 after
  // an empty expansion with nothing left); its entries in `program` are
  // codes alone. The parse then
  // meets the same tokens, cells and budget as one that expands them one
  // by one, and stops at the same token for the same reason.
  // A cell of `chains`: `last` is the last entry pushed, which a parse
  // keeps out of the stack's memory, in a register, as its top.
  struct ChainCell {
    std::int32_t head = 0;
    std::int32_t last = 0;
    std::int32_t pushed = -1;
    std::uint32_t steps = 0;
    std::uint32_t entries = 0;
  };
  std::vector<ChainCell> chains;
  // The same cells for the parse without a log on the stack of element
  // indexes (runFastPrefix, runFastWindow), each followed as `chains` are
  // through the expansions that the same lookahead decides, up to an empty
  // one. A chain pushes, in `program`, what the stack gets from them one by
  // one: element indexes and, for a traced expansion after the first, its
  // closing marker; its head is the last expansion's first element.
  struct ElementChain {
    std::int32_t head = 0;    // the head's code; 0 for an empty rule
    std::int32_t headId = 0;  // its index in elements
    std::int32_t pushed = -1;
    std::uint32_t steps = 0;
    std::uint32_t entries = 0;
  };
  std::vector<ElementChain> elementChains;
  std::size_t maxElementPush = 0;      // the most that one of `elementChains` pushes
  std::vector<std::int32_t> columnOf;  // terminal -> column
  std::vector<std::int32_t> program;   // the pushed entries, padded for block copies
  std::vector<FastElement> elements;   // [0] the start entry, [1] the end entry
  std::size_t columns = 0;
  std::size_t maxPush = 0;
  std::size_t maxChainPush = 0;  // the most that one of `chains` pushes
  std::size_t measure = 0;       // grammarSize of the model
  int endTerminal = 0;
  // Whether the fast path's stack between two tokens tells the backtracking
  // parse's whole: false when a rule has the empty terminal after another
  // element, which the backtracking parse keeps pending on its stack.
  bool statesMatch = true;

  // Reads what the fast path needs from the loaded grammar; null when it
  // can't run on it.
  static std::shared_ptr<const FastParseTables> make(const LoadedGrammar& grammar, int endTerminal,
                                                     int emptyTerminal);
};

// Where and why the fast path answered false.
struct FastStop {
  enum Reason {
    kNone,
    kSyntax,     // no cell for the lookahead, or a terminal that isn't it
    kAmbiguous,  // an ambiguous cell
    kOutside,    // a lookahead outside the tables, met before the parse used it
    kOther       // the step limit, or the flush asked to stop
  };
  Reason reason = kNone;
  std::size_t token = 0;  // the lookahead's index in the whole input
  // With kOutside: the backtracking parse's steps so far, and the stack,
  // bottom first, as the logging parse holds it (elements' indexes, a
  // closing marker as -index - 1); left empty by a parse without a log.
  StepCount steps = 0;
  std::vector<std::int32_t> stack;
};

// Takes the events of a windowed, logging fast path before the window's
// tokens are dropped: `log` refers to tokens by their index in `window`.
// Answers false to stop the parse.
class EventFlush {
 public:
  virtual ~EventFlush() = default;
  virtual bool flush(const std::vector<Event>& log, const std::vector<Token>& window) = 0;
};

// Runs the fast path over the tokens that `scan` delivers as it goes
// (appending them to `tokens`). True when the parse accepted, with the
// events in `log` when `logging`; false when it met something that the
// backtracking parse must decide. The scan is left wherever the parse
// stopped. `windowed`: `tokens` holds only a bounded window of them,
// refilled by TokenScan::scanWindow; with `logging` too, `flush` takes the
// events before each refill and at the end (the log is then emptied), and
// the parse stops (false) when it answers false. A windowed parse tells
// `release` (when given and set), after each refill, the offset of the
// window's first token: it reads no byte before that again. `stop`,
// unless null, learns where a parse that answered false stopped.
bool parseFastPath(const FastParseTables& tables, TokenScan& scan, const std::vector<Token>& tokens,
                   bool logging, bool windowed, std::vector<Event>& log,
                   EventFlush* flush = nullptr, const InputRelease* release = nullptr,
                   FastStop* stop = nullptr);

// Runs the fast path over the first `count` of `tokens`, which a finished
// `scan` delivered, and stops where it would look at token `count`: true
// when it gets there, with `state` the parse's state at that point (the
// state that the backtracking parse reaches there too, when no ambiguous
// cell came before). `tokens` is left as it was.
bool runFastPrefix(const FastParseTables& tables, TokenScan& scan, std::vector<Token>& tokens,
                   std::size_t count, FastStop& state);

// Runs the fast path over the tokens that `scan` delivers through a window
// (`window`, as parseFastPath's windowed parse, the tokens with their line
// and column), and stops where it would look at token `count` (its index
// in the whole input): true when it gets there, with `state` as
// runFastPrefix answers it. The window then holds token `count` among the
// tokens of its last refill; the scan is left there.
bool runFastWindow(const FastParseTables& tables, TokenScan& scan, std::vector<Token>& window,
                   std::size_t count, FastStop& state);

// --- The backtracking parse ---

// One error that the backtracking parse reported, at token `position`:
// what was expected there (the terminals that the parser's state accepts,
// ascending), and how the parse went on: a terminal taken as missing
// (kMissing), the token taken away (kUnexpected), or neither to tell
// (kExpected: the token replaced, skipped, or more than one repair as
// good). kLimit: the parse was abandoned, for `why`.
struct BacktrackFailure {
  enum Kind { kExpected, kMissing, kUnexpected, kLimit };
  Kind kind = kExpected;
  std::size_t position = 0;
  std::vector<int> expected;
  int inserted =
      0;  // kMissing: the terminal put in; kExpected: the one put in the token's place, or 0
  int described = 0;  // a non-terminal whose name tells all of `expected`, or 0
  std::string why;
};

struct BacktrackResult {
  std::vector<Event> log;  // when logging and no error was found
  std::size_t syntaxErrors = 0;
  bool abandoned = false;                  // the backtracking cap or the error cap stopped it
  std::vector<BacktrackFailure> failures;  // in input order
};

// A state to run the backtracking parse on from: what runFastPrefix
// answered, at a token after the first, before which no ambiguous cell came.
// The parse then has the outcome, the messages and the steps of a parse from
// the start, but no log of the tokens before.
// `firstToken`: the index in the whole input of the first of the tokens
// given, which then need to begin no later than `state`'s token.
struct BacktrackStart {
  const FastParseTables* tables;
  const FastStop* state;
  std::size_t firstToken = 0;
};

// Parses `tokens` (ended by the end terminal's token) from `start`, with
// `end` below it, or runs it on from `from` unless null. Reads the tables
// and rules only through the grammar's ParseCell and ParseRule (never a
// list's cursor), so that parses on other threads may share the grammar.
BacktrackResult parseBacktracking(const LoadedGrammar& grammar, const std::vector<Token>& tokens,
                                  int endTerminal, int emptyTerminal, bool logging, Symbol* start,
                                  Symbol* end, const BacktrackStart* from = nullptr);

// --- The replay ---

// Replays `log` of an accepted parse: builds `tree` when `options.buildTree`,
// and calls the expansion functions of `options.actions` in input order.
// False when a function was missing or failed (its message is in
// `diagnostics`).
bool replayParse(const std::vector<Event>& log, const Grammar& model,
                 const std::vector<Token>& tokens, std::string_view input, int endTerminal,
                 const ParseOptions& options, Diagnostics& diagnostics, ParseTree& tree);

}  // namespace synlib

#endif
