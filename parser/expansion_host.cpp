/*
 * Finds the expansion functions that a grammar names and replays an accepted parse's log through
 * them. resolveExpansions walks the rules beforehand and lists the names without a function.
 * replayParse goes through the events once: an opening pushes a frame, a token moves the matched
 * end forward, and a closing pops the frame and derives its stretch of input from the two. On the
 * way it builds the tree, tells the sink and calls the functions, which share one value stack
 * through the context's callbacks. The first failure ends the replay.
 */
#include <synlib.h>
#include <synlib/expand.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <unordered_map>

#include "engine.h"

namespace synlib {

SynlibExpandFunction findInLibrary(DllDesc* library, const char* name) {
  if (library == nullptr || library->library == nullptr) return nullptr;
  return reinterpret_cast<SynlibExpandFunction>(library->library->getMethod(name, false));
}

std::vector<MissingExpansion> resolveExpansions(const LoadedGrammar& grammar, DllDesc* library,
                                                std::size_t* resolved) {
  return resolveExpansions(
      grammar,
      [library](const char* name) {
        ExpansionCall call;
        call.function = findInLibrary(library, name);
        return call;
      },
      resolved);
}

// `resolved` must point to a count, which restarts at 0. Elements are counted one by one, so a
// name used by two elements counts twice, and is listed twice when missing.
std::vector<MissingExpansion> resolveExpansions(const LoadedGrammar& grammar,
                                                const ExpansionLookup& lookup,
                                                std::size_t* resolved) {
  std::vector<MissingExpansion> missing;
  *resolved = 0;
  for (int n = kFirstNonTerminalNumber; n < kSlots; ++n) {
    NonTerminalSymbol* nt = grammar.getNonTerminal(n);
    if (nt == nullptr) continue;
    // One walk of the rules (a lookup by position would start at the head
    // each time); they end at the first missing one, as getPrule's do.
    int k = 0;
    nt->getRules()->forEach([&](ProdRule* rule) {
      if (rule == nullptr) return false;
      ++k;
      int position = 0;
      rule->getRHS()->forEach([&](PruleRHSymbol* element) {
        // Counted before the test for an expansion, so positions are those in the whole right-hand
        // side, from 1.
        ++position;
        if (element == nullptr || !element->hasExpansion()) return true;
        char name[kMaxNameLength + 1];
        element->getExpansion(name);
        if (lookup(name)) {
          ++*resolved;
          return true;
        }
        missing.push_back(MissingExpansion{n, k, position, name});
        return true;
      });
      return true;
    });
  }
  return missing;
}

namespace {

// The host side of the expansion-function calls.
struct ExpandHost {
  // One stack for the whole replay: what one function pushes is there for the functions called
  // after it.
  std::vector<SynlibValue> values;
  // A deque leaves its strings in place as it grows at the end, so the c_str() pointers held in
  // `values` stay valid.
  std::deque<std::string> texts;  // keeps pushed texts alive until the run ends
  std::ostream* output = nullptr;
  const std::function<void(const char*)>* print = nullptr;
};

ExpandHost* hostOf(SynlibExpandContext* c) { return static_cast<ExpandHost*>(c->host); }

// Called from the functions, which may be C: no exception leaves it.
int pushValue(SynlibExpandContext* c, const SynlibValue* value) noexcept {
  if (value == nullptr) return 1;
  ExpandHost* host = hostOf(c);
  SynlibValue copy = *value;
  try {
    // Makes the room while exceptions are still caught; the push_back after the block then needs
    // no allocation, and none can leave this noexcept function.
    host->values.reserve(host->values.size() + 1);
    if (value->text != nullptr) {
      // Copied by length, so a text may contain zero bytes.
      host->texts.emplace_back(value->text, value->length);
      copy.text = host->texts.back().c_str();
    }
  } catch (...) {
    return 1;  // no room for the value or its text
  }
  host->values.push_back(copy);
  return 0;
}

// A null `value` just drops the top entry. A popped text stays readable until the replay ends,
// since `texts` isn't shrunk here. An empty stack gives 1.
int popValue(SynlibExpandContext* c, SynlibValue* value) {
  ExpandHost* host = hostOf(c);
  if (host->values.empty()) return 1;
  if (value != nullptr) *value = host->values.back();
  host->values.pop_back();
  return 0;
}

std::size_t depthOf(SynlibExpandContext* c) { return hostOf(c)->values.size(); }

// Counts down from the top: with three values, 0 gives index 2 and 3 gives null. The pointer leads
// into the stack itself, so it holds only until the stack changes.
const SynlibValue* peekValue(SynlibExpandContext* c, std::size_t fromTop) {
  ExpandHost* host = hostOf(c);
  if (fromTop >= host->values.size()) return nullptr;
  return &host->values[host->values.size() - 1 - fromTop];
}

void printText(SynlibExpandContext* c, const char* text) noexcept {
  ExpandHost* host = hostOf(c);
  if (text == nullptr) return;
  try {
    // When both outputs are set, both get the text, the function first; if it throws, the stream
    // is skipped.
    if (host->print != nullptr && *host->print) (*host->print)(text);
    if (host->output != nullptr) *host->output << text;
  } catch (...) {
    // The output failed (the program's own function threw): the text is lost.
  }
}

}  // namespace

bool replayParse(const std::vector<Event>& log, const Grammar& g, const std::vector<Token>& tokens,
                 std::string_view input, int endTerminal, const ParseOptions& options,
                 Diagnostics& diagnostics, ParseTree& tree) {
  ExpandHost host;
  host.output = options.output;
  host.print = &options.print;
  // Each element's function, looked up on its first call: the grammar
  // caches nothing (parses on other threads may share it).
  std::unordered_map<const PruleRHSymbol*, ExpansionCall> functions;
  const bool calling = options.actions != nullptr || options.lookup;
  auto functionOf = [&](PruleRHSymbol* element, const char* name) {
    auto [found, inserted] = functions.try_emplace(element);
    if (inserted) {
      // A lookup takes precedence over the library in `actions`.
      if (options.lookup)
        found->second = options.lookup(name);
      else
        found->second.function = findInLibrary(options.actions, name);
    }
    return found->second;
  };
  SynlibExpandContext context;
  // Fields not set below start as zero.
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
  // Reused by each call; context.text points into it, so a function's view of its text ends with
  // the call.
  std::string text;
  // Runs the element's function over the tokens from `first` up to, but not including, `end`.
  // Having nothing to call counts as success.
  auto call = [&](PruleRHSymbol* element, int symbol, std::size_t first, std::size_t end) {
    if (!calling || element == nullptr || !element->hasExpansion()) return true;
    char name[kMaxNameLength + 1];
    element->getExpansion(name);
    // The clamp keeps the index in range, but `tokens` must not be empty, or size() - 1 would
    // wrap.
    const Token& at = tokens[std::min(first, tokens.size() - 1)];
    std::size_t from = at.offset;
    // The text runs through whatever lies between the tokens: one at offset 4 with length 3 and
    // one at 8 with length 2 give 4 to 10. An empty expansion gets an empty text at its first
    // token's offset.
    std::size_t to = end > first ? tokens[end - 1].offset + tokens[end - 1].length : from;
    auto report = [&](std::string message) {
      Diagnostic d;
      d.where = at.where;
      d.message = std::move(message);
      d.kind = MessageKind::kExpansion;
      d.begin = from;
      d.end = to;
      diagnostics.add(std::move(d));
      return false;
    };
    ExpansionCall function = functionOf(element, name);
    if (!function) return report(std::string("expansion function ") + name + " not found");
    text.assign(input.substr(from, to - from));
    context.symbolName = g.at(symbol).name.c_str();
    context.symbolNumber = static_cast<unsigned short>(symbol);
    context.isTerminal = symbol < kFirstNonTerminalNumber ? 1 : 0;
    context.text = text.c_str();
    context.length = text.size();
    context.line = at.where.line;
    context.column = at.where.column;
    // Cleared so that a failure can't show the message of an earlier call.
    context.message[0] = '\0';
    int result = function(&context);
    if (result == 0) return true;
    // Ends the message even when the function filled the whole buffer.
    context.message[SYNLIB_EXPAND_MESSAGE_SIZE - 1] = '\0';
    std::string message = std::string("expansion function ") + name + " failed (result " +
                          std::to_string(result) + ")";
    if (context.message[0] != '\0') message += ": " + std::string(context.message);
    return report(message);
  };
  // Returns an index, which stays valid as the tree's nodes grow, or -1 when no tree is built. The
  // parent is the innermost open frame; the first node without one becomes the root.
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
        // Added before its own frame is pushed, so that it hangs under the enclosing expansion
        // rather than under itself.
        int node = addNode(e->symbol, -1);
        frames.push_back(Frame{e->element, e->symbol, e->token, node});
        if (options.sink != nullptr)
          called = options.sink->open(e->symbol, tokens[std::min(e->token, tokens.size() - 1)]);
        break;
      }
      case Event::kToken:
        // The end token gets no node and no call, and doesn't count as consumed.
        if (e->symbol == endTerminal) break;
        addNode(e->symbol, static_cast<int>(e->token));
        consumedEnd = e->token + 1;
        // For a token the sink comes before the function, and its refusal skips the call; at a
        // closing the function comes first.
        if (options.sink != nullptr) called = options.sink->token(e->symbol, tokens[e->token]);
        called = called && call(e->element, e->symbol, e->token, e->token + 1);
        break;
      case Event::kClose: {
        if (frames.empty()) break;
        Frame f = frames.back();
        frames.pop_back();
        // An expansion opened at token 3 that matched tokens 3 and 4 finds consumedEnd at 5 and
        // covers 3 to 5. One that matched nothing ends where it began.
        const std::size_t end = std::max(consumedEnd, f.firstToken);
        called = call(f.element, f.symbol, f.firstToken, end);
        if (called && options.sink != nullptr) {
          const std::size_t from = tokens[std::min(f.firstToken, tokens.size() - 1)].offset;
          // For an empty expansion index 0 is just a valid place to refer to; `from` is then
          // passed as the end too.
          const Token& last = tokens[end > f.firstToken ? end - 1 : 0];
          called = options.sink->close(f.symbol, from,
                                       end > f.firstToken ? last.offset + last.length : from);
        }
        break;
      }
    }
  }
  return called;
}

}  // namespace synlib
