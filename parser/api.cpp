// The parser runtime's C++ interface (include/synlib/parser.h) over the
// loaded grammar, the scanner and the parse driver.
#include <synlib.h>
#include <synlib/parser.h>

#include <algorithm>
#include <iterator>
#include <mutex>
#include <new>
#include <unordered_map>

#include "analysis.h"
#include "api_impl.h"
#include "file_reading.h"

namespace synlib {

// --- The core library's lock ---

namespace {

// Created on first use, so it also works when called while other static objects are still being
// set up. Recursive because locks may nest on one thread: code that holds a CoreLibraryLock may
// drop the last reference to a Parser, whose Impl destructor locks again.
std::recursive_mutex& coreMutex() {
  static std::recursive_mutex mutex;
  return mutex;
}

}  // namespace

CoreLibraryLock::CoreLibraryLock() noexcept { coreMutex().lock(); }

CoreLibraryLock::~CoreLibraryLock() { coreMutex().unlock(); }

// --- Expansions ---

struct Expansions::State {
  // Names registered through add; find asks these before the library.
  std::unordered_map<std::string, ExpansionCall> functions;
  // Borrowed: State never frees it, and it stays null until setLibrary is called.
  DllDesc* library = nullptr;
  std::function<void(const char*)> output;
};

// A failed allocation leaves state null instead of throwing. That is why the other methods test
// it: add then returns false, find returns an empty call, and the setters and print do nothing.
Expansions::Expansions() noexcept : state(new (std::nothrow) State) {}

Expansions::~Expansions() = default;

namespace {

// Shared by both forms of add. A name of exactly kMaxNameLength characters is still accepted, and
// registering a name again replaces its earlier call. Running out of memory comes back as false,
// which lets the callers be noexcept.
bool registerCall(std::unordered_map<std::string, ExpansionCall>* functions, std::string_view name,
                  const ExpansionCall& call) {
  if (!call || name.empty() || name.size() > static_cast<std::size_t>(kMaxNameLength)) return false;
  try {
    (*functions)[std::string(name)] = call;
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace

bool Expansions::add(std::string_view name, SynlibExpandFunction function) noexcept {
  ExpansionCall call;
  call.function = function;
  return state != nullptr && registerCall(&state->functions, name, call);
}

bool Expansions::add(std::string_view name, SynlibExpandCallback callback, void* data) noexcept {
  ExpansionCall call;
  call.callback = callback;
  call.data = data;
  return state != nullptr && registerCall(&state->functions, name, call);
}

void Expansions::setLibrary(DllDesc* library) noexcept {
  if (state != nullptr) state->library = library;
}

void Expansions::setOutput(std::function<void(const char* text)> print) noexcept {
  if (state != nullptr) state->output = std::move(print);
}

// A registered function wins over one of the same name in the library. An empty call means that
// nothing was found.
ExpansionCall Expansions::find(const char* name) const noexcept {
  ExpansionCall call;
  if (state == nullptr || name == nullptr) return call;
  try {
    auto found = state->functions.find(name);
    if (found != state->functions.end()) return found->second;
  } catch (...) {
    // Building the key string can run out of memory. The library is not asked in that case, since
    // its function could stand in for a registered one of the same name.
    return call;
  }
  call.function = findInLibrary(state->library, name);
  return call;
}

// Not noexcept, unlike the methods above: what the output function throws passes on to the caller.
void Expansions::print(const char* text) const {
  if (state != nullptr && state->output && text != nullptr) state->output(text);
}

// --- SyntaxTree ---

SyntaxTree::SyntaxTree() noexcept = default;
SyntaxTree::~SyntaxTree() = default;
SyntaxTree::SyntaxTree(SyntaxTree&& other) noexcept = default;
SyntaxTree& SyntaxTree::operator=(SyntaxTree&& other) noexcept = default;

// A tree without an arena, as after any parse that was not accepted or did not ask for a tree,
// counts as empty.
std::size_t SyntaxTree::size() const noexcept { return arena ? arena->nodes.size() : 0; }

// The index is not checked: it must be below size(), which also rules out every call on an empty
// tree.
const SyntaxTree::Node& SyntaxTree::node(std::uint32_t index) const noexcept {
  return arena->nodes[index];
}

// Calls enter before a node's children and leave after them. When enter returns false the children
// are skipped, but leave still runs for the node itself. With root 0, its children 1 and 3, and 2
// below 1, the calls are enter 0, 1, 2, leave 2, 1, enter 3, leave 3, 0. enter must be set; leave
// may be empty.
void SyntaxTree::walk(const std::function<bool(const Node&)>& enter,
                      const std::function<void(const Node&)>& leave) const {
  if (empty()) return;
  const std::vector<Node>& nodes = arena->nodes;
  // Iterative, so that a deep tree needs no deep call stack.
  std::uint32_t at = 0;
  while (at != kNone) {
    const Node& n = nodes[at];
    if (enter(n) && n.firstChild != kNone) {
      at = n.firstChild;
      continue;
    }
    // Leave this node, and every ancestor whose last child it closes.
    while (true) {
      const Node& done = nodes[at];
      if (leave) leave(done);
      // Node 0 is the root, where the walk starts and ends. This must come before the step to the
      // parent, because the root has none.
      if (at == 0) return;
      if (done.nextSibling != kNone) {
        at = done.nextSibling;
        break;
      }
      at = done.parent;
    }
  }
}

// --- ParseEvents ---

ParseEvents::~ParseEvents() = default;
// The defaults let the parse go on, so a subclass overrides just the events it wants. Returning
// false from an override ends the parse with kStopped.
bool ParseEvents::enter(int, const Span&) { return true; }
bool ParseEvents::token(int, const Span&) { return true; }
bool ParseEvents::leave(int, const Span&) { return true; }

// --- Loading ---

namespace {

// Falls back to a general text when no error was recorded, so that a refused load still has a
// message.
std::string firstMessage(const Diagnostics& d) {
  for (const Diagnostic& item : d.all())
    if (item.severity == Severity::kError) return d.format(item);
  return d.getFileName() + ": malformed";
}

}  // namespace

inline Parser::Impl::~Impl() {
  // The loaded symbols go back to the core library's heap.
  CoreLibraryLock lock;
  // The driver was built on the loaded grammar, so it goes first. Both are reset by hand because
  // the lock ends with this body, before the members are destroyed; left to the members' own
  // destruction, they would be freed without it.
  driver.reset();
  loaded.reset();
}

Parser::Parser() noexcept = default;

Parser::~Parser() = default;

std::shared_ptr<const Parser> Parser::loadFile(const std::string& path,
                                               std::string* error) noexcept {
  // Gives the code below a string to write to when the caller wants no message.
  std::string ignored;
  if (error == nullptr) error = &ignored;
  try {
    std::string image, tokens;
    std::string why;
    if (!readWholeFile(path, &image, &why)) {
      *error = path + ": " + why;
      return nullptr;
    }
    // The scanner definitions lie beside the image: for "lang.bin" they are read from
    // "lang.bin.tokens".
    const std::string tokensFile = path + ".tokens";
    if (!readWholeFile(tokensFile, &tokens, &why)) {
      *error = tokensFile + ": " + why;
      return nullptr;
    }
    return Impl::load(image.data(), image.size(), tokens, path, tokensFile, error);
  } catch (...) {
    *error = path + ": out of memory";
    return nullptr;
  }
}

std::shared_ptr<const Parser> Parser::loadBytes(const void* image, std::size_t imageSize,
                                                std::string_view tokens,
                                                std::string* error) noexcept {
  std::string ignored;
  if (error == nullptr) error = &ignored;
  try {
    return Impl::load(image, imageSize, tokens, "compiled grammar", "scanner definitions", error);
  } catch (...) {
    *error = "out of memory";
    return nullptr;
  }
}

// Builds the Parser in steps, each relying on the ones before: scanner definitions, scanner,
// grammar image, agreement of the two, parseability, driver. A failing step sets *error and
// returns null; the half-built Parser is then destroyed, and resetting its null members does no
// harm.
inline std::shared_ptr<const Parser> Parser::Impl::load(const void* image, std::size_t imageSize,
                                                        std::string_view tokens,
                                                        const std::string& imageName,
                                                        const std::string& tokensName,
                                                        std::string* error) {
  std::shared_ptr<Parser> parser(new Parser);
  parser->state = std::make_unique<Impl>();
  Impl& impl = *parser->state;
  Diagnostics tokenMessages(tokensName);
  if (!readTokensText(tokens, &impl.spec, tokenMessages)) {
    *error = firstMessage(tokenMessages);
    return nullptr;
  }
  std::string why;
  if (!impl.scanner.compile(impl.spec, &why)) {
    *error = tokensName + ": " + why;
    return nullptr;
  }
  {
    // Held just for loading the image. On the early return it is released before the Parser is
    // destroyed, whose destructor takes the lock for itself.
    CoreLibraryLock lock;
    impl.loaded = std::make_unique<LoadedGrammar>();
    if (!impl.loaded->loadImage(static_cast<const unsigned char*>(image), imageSize, &why)) {
      *error = imageName + ": " + why;
      return nullptr;
    }
  }
  // The image and the scanner definitions come from separate sources and may not belong together.
  // An empty text means that they agree.
  why = describeTokensMismatch(*impl.loaded, impl.spec, imageName, tokensName);
  if (!why.empty()) {
    *error = why;
    return nullptr;
  }
  const Grammar& model = impl.loaded->getModel();
  Diagnostics checks(imageName);
  // The analysis is a temporary that serves this check and is dropped after it.
  if (!checkParseable(*impl.loaded, impl.spec, analyze(model), checks)) {
    *error = firstMessage(checks);
    return nullptr;
  }
  {
    CoreLibraryLock lock;
    impl.driver = std::make_unique<ParseDriver>(*impl.loaded, impl.scanner);
  }
  // Later assignments win, so the order matters: a keyword that is also listed among the literals
  // ends up as kLiteral, and the end terminal is kEnd whatever was set before. Slots that nothing
  // sets, non-terminals among them, stay kNone.
  impl.kinds.assign(kSlots, TokenKind::kNone);
  for (int t : model.terminals())
    if (model.at(t).keyword) impl.kinds[t] = TokenKind::kKeyword;
  for (const auto& l : impl.spec.literals) impl.kinds[l.terminal] = TokenKind::kLiteral;
  for (const auto& p : impl.spec.patterns) impl.kinds[p.terminal] = TokenKind::kPattern;
  impl.kinds[impl.spec.endTerminal] = TokenKind::kEnd;
  return parser;
}

// --- Parsing ---

namespace {

// The end is exclusive: a token at offset 10 of length 3 spans 10 to 13.
Span spanOf(const Token& token) {
  return Span{token.offset, token.offset + token.length, token.where.line, token.where.column};
}

// Turns the replay's events into the public tree and events, leaving the
// helper non-terminals out.
class PublicSink : public ReplaySink {
 public:
  // Either of arena and events may be null; that half of the output is then skipped.
  PublicSink(const Grammar& model, SyntaxTree::Arena* arena, ParseEvents* events)
      : model(model), arena(arena), events(events) {}

  bool open(int symbol, const Token& first) override {
    // Nothing is pushed for a helper, so whatever it derives is attached to the nearest open
    // non-terminal that is not one. If A derives helper H and H derives token t, t becomes a child
    // of A.
    if (model.at(symbol).helper) return true;
    // The end is provisional, equal to the beginning, until close fills in the real range.
    Span where{first.offset, first.offset, first.where.line, first.where.column};
    open_.push_back(where);
    if (arena != nullptr) open_nodes.push_back(add(symbol, false, where));
    return events == nullptr || keep(events->enter(symbol, where));
  }

  bool token(int symbol, const Token& token) override {
    // A token's node is a leaf: it is never pushed on open_nodes, so nothing can be attached below
    // it.
    if (arena != nullptr) add(symbol, true, spanOf(token));
    return events == nullptr || keep(events->token(symbol, spanOf(token)));
  }

  bool close(int symbol, std::size_t begin, std::size_t end) override {
    // Must skip the same symbols as open does, or the stacks would pop another non-terminal's
    // entry.
    if (model.at(symbol).helper || open_.empty()) return true;
    // Line and column stay those of the first token; the offsets are replaced by the range that
    // the replay reports.
    Span where = open_.back();
    open_.pop_back();
    where.begin = begin;
    where.end = end;
    if (arena != nullptr && !open_nodes.empty()) {
      // Reached by index, since the vector may have moved its nodes while the children were added.
      arena->nodes[open_nodes.back()].where = where;
      open_nodes.pop_back();
    }
    return events == nullptr || keep(events->leave(symbol, where));
  }

  // Lets parseInput tell a parse ended by the caller's events from one that failed.
  bool stopped = false;

 private:
  bool keep(bool goOn) {
    if (!goOn) stopped = true;
    return goOn;
  }

  // Appends a node and links it as the last child of the innermost open one. Parents are added
  // before their children, so indices follow the order in which walk enters the nodes.
  std::uint32_t add(int symbol, bool terminal, const Span& where) {
    std::vector<SyntaxTree::Node>& nodes = arena->nodes;
    const std::uint32_t index = static_cast<std::uint32_t>(nodes.size());
    SyntaxTree::Node node;
    node.symbol = symbol;
    // Borrowed from the grammar's own string: node names are valid only while the Parser is alive.
    node.name = model.at(symbol).name.c_str();
    node.terminal = terminal;
    node.where = where;
    if (!open_nodes.empty()) {
      const std::uint32_t parent = open_nodes.back();
      node.parent = parent;
      // This reference is valid only until the push_back below, which may move the nodes; the
      // links are therefore set first.
      SyntaxTree::Node& p = nodes[parent];
      if (p.childCount == 0)
        p.firstChild = index;
      else
        nodes[lastChild[parent]].nextSibling = index;
      ++p.childCount;
      // Remembering the last child spares a walk along the siblings. If node 0 gets children 1 and
      // then 4, the first sets firstChild to 1, and the second sets nextSibling of node 1 to 4.
      lastChild[parent] = index;
    }
    nodes.push_back(node);
    // Grows in step with the nodes, so that a node's index is valid here too.
    lastChild.push_back(SyntaxTree::kNone);
    return index;
  }

  const Grammar& model;
  SyntaxTree::Arena* arena;
  ParseEvents* events;
  std::vector<Span> open_;                // the open non-terminals' beginnings
  std::vector<std::uint32_t> open_nodes;  // their nodes
  std::vector<std::uint32_t> lastChild;   // by node
};

DiagnosticKind kindOf(MessageKind kind) {
  switch (kind) {
    case MessageKind::kLexical:
      return DiagnosticKind::kLexical;
    case MessageKind::kSyntax:
      return DiagnosticKind::kSyntax;
    case MessageKind::kExpansion:
      return DiagnosticKind::kExpansion;
    case MessageKind::kLimit:
    case MessageKind::kOther:
      break;
  }
  // kLimit and kOther share this public kind.
  return DiagnosticKind::kLimit;
}

}  // namespace

// Names each function once, in order of first appearance, however many rules use it. With f
// missing in two places and g in one, the text is "missing expansion functions: f, g".
std::string describeMissing(const std::vector<UnresolvedExpansion>& missing) {
  std::vector<std::string> names;
  for (const UnresolvedExpansion& m : missing)
    if (std::find(names.begin(), names.end(), m.name) == names.end()) names.push_back(m.name);
  std::string text =
      names.size() == 1 ? "missing expansion function " : "missing expansion functions: ";
  for (std::size_t i = 0; i < names.size(); ++i) text += (i == 0 ? "" : ", ") + names[i];
  return text;
}

namespace {

// Parses `input` for `request`; `release` (when set) learns how far the
// windowed passes have read (see InputRelease). The tree of an accepted
// parse goes to `*tree`, for the caller to put into the result.
ParseResult parseInput(const Parser& parser, std::string_view input, const ParseRequest& request,
                       const InputRelease& release,
                       std::unique_ptr<SyntaxTree::Arena>* tree) noexcept {
  ParseResult result;
  try {
    const Parser::Impl& impl = parser.impl();
    // Checked before any input is read, so a missing function shows up as kMissingExpansions and
    // not as a failure midway. Without expansions in the request there is no such check.
    if (request.expansions != nullptr) {
      result.missing = parser.findMissing(*request.expansions);
      if (!result.missing.empty()) {
        result.status = ParseStatus::kMissingExpansions;
        result.error = describeMissing(result.missing);
        return result;
      }
    }
    ParseOptions options;
    options.fastPath = request.fastPath;
    options.keepTokens = false;  // the result counts them; the sink gets them as events
    options.releaseInput = release;
    // Kept apart from the result until the outcome is known: the partial tree of a parse that
    // fails is freed here and never handed out.
    std::unique_ptr<SyntaxTree::Arena> arena;
    if (request.tree) arena = std::make_unique<SyntaxTree::Arena>();
    PublicSink sink(impl.loaded->getModel(), arena.get(), request.events);
    // With neither a tree nor events wanted, the driver gets no sink.
    if (request.tree || request.events != nullptr) options.sink = &sink;
    if (const Expansions* expansions = request.expansions) {
      // Both lambdas borrow the caller's Expansions, which must stay alive until the parse
      // returns.
      options.lookup = [expansions](const char* name) { return expansions->find(name); };
      options.print = [expansions](const char* text) { expansions->print(text); };
    }
    Diagnostics d(request.inputName);
    ParseOutcome outcome = impl.driver->parse(input, options, d);
    d.sortByLocation();
    result.tokens = outcome.tokenCount;
    for (const Diagnostic& item : d.all()) {
      ParseDiagnostic out;
      out.kind = kindOf(item.kind);
      out.where = Span{item.begin, item.end, item.where.line, item.where.column};
      out.message = item.message;
      out.expected = item.expected;
      out.found = item.found;
      result.diagnostics.push_back(std::move(out));
    }
    if (outcome.accepted) {
      result.status = ParseStatus::kAccepted;
      if (arena != nullptr) *tree = std::move(arena);
    } else if (sink.stopped) {
      result.status = ParseStatus::kStopped;
    } else if (outcome.actionFailed) {
      result.status = ParseStatus::kExpansionFailed;
    } else if (outcome.abandoned) {
      result.status = ParseStatus::kAbandoned;
    } else {
      result.status = ParseStatus::kRejected;
    }
  } catch (...) {
    // Drops whatever was filled in before the exception, so that no half-built list of diagnostics
    // goes out with the error.
    result = ParseResult();
    result.status = ParseStatus::kInputError;
    result.error = "out of memory";
  }
  return result;
}

}  // namespace

ParseResult Parser::parse(std::string_view input, const ParseRequest& request) const noexcept {
  std::unique_ptr<SyntaxTree::Arena> tree;
  // The release is empty: these bytes belong to the caller, and there is nothing to give back.
  ParseResult result = parseInput(*this, input, request, InputRelease(), &tree);
  result.tree.arena = std::move(tree);
  return result;
}

ParseResult Parser::parseFile(const std::string& path, const ParseRequest& request) const noexcept {
  try {
    // Mapped where it can be: the windowed passes give back the pages they
    // leave behind, so that a parse in event mode holds no more of the
    // file as it grows.
    InputFile file;
    std::string why;
    if (!file.open(path, &why)) {
      ParseResult result;
      result.status = ParseStatus::kInputError;
      result.error = path + ": " + why;
      return result;
    }
    // Refers to the local file, which outlives the parseInput call that uses it.
    const InputRelease release = [&file](std::size_t before) { file.release(before); };
    ParseRequest named = request;
    // "-" counts as no name given, and the messages then show the path. Any other name chosen by
    // the caller is kept.
    if (named.inputName == "-") named.inputName = path;
    std::unique_ptr<SyntaxTree::Arena> tree;
    ParseResult result = parseInput(*this, file.bytes(), named, release, &tree);
    result.tree.arena = std::move(tree);
    return result;
  } catch (...) {
    ParseResult result;
    result.status = ParseStatus::kInputError;
    result.error = "out of memory";
    return result;
  }
}

std::vector<UnresolvedExpansion> Parser::findMissing(const Expansions& expansions,
                                                     std::size_t* resolved) const noexcept {
  std::vector<UnresolvedExpansion> out;
  try {
    std::size_t count = 0;
    for (const MissingExpansion& m : resolveExpansions(
             *state->loaded, [&](const char* name) { return expansions.find(name); }, &count))
      out.push_back(UnresolvedExpansion{m.nonTerminal, m.rule, m.position, m.name});
    // Written only when the search completes; after a failure the caller's value is left as it
    // was.
    if (resolved != nullptr) *resolved = count;
  } catch (...) {
    // A placeholder entry keeps the list from being empty, which callers such as parseInput take
    // to mean that nothing is missing.
    out.push_back(UnresolvedExpansion{0, 0, 0, "(out of memory)"});
  }
  return out;
}

// --- What was loaded ---

int Parser::startSymbol() const noexcept { return state->loaded->getModel().start; }

int Parser::endTerminal() const noexcept { return state->spec.endTerminal; }

bool Parser::has(int number) const noexcept { return state->loaded->getModel().has(number); }

// An unknown number gives an empty string, never null. The pointer belongs to the grammar and
// lasts as long as the Parser.
const char* Parser::symbolName(int number) const noexcept {
  return has(number) ? state->loaded->getModel().at(number).name.c_str() : "";
}

std::string Parser::displayName(int number) const {
  if (!has(number)) return std::string();
  // Takes precedence over the name that the grammar has for this terminal.
  if (number == endTerminal()) return "end of input";
  return synlib::displayName(state->loaded->getModel(), number);
}

TokenKind Parser::tokenKind(int number) const noexcept {
  // The checks come before the lookup, so that a number outside the grammar never indexes kinds.
  return has(number) && isTerminalNumber(number) ? state->kinds[number] : TokenKind::kNone;
}

bool Parser::isHelper(int number) const noexcept {
  return has(number) && state->loaded->getModel().at(number).helper;
}

// Terminals come first, then the non-terminals.
std::vector<int> Parser::symbols() const {
  std::vector<int> out = state->loaded->getModel().terminals();
  std::vector<int> nonTerminals = state->loaded->getModel().nonTerminals();
  out.insert(out.end(), nonTerminals.begin(), nonTerminals.end());
  return out;
}

// Compares names exactly, one by one, and returns the lowest number that matches. The search
// starts at 1, which leaves 0 free to mean not found.
int Parser::findSymbol(std::string_view name) const noexcept {
  const Grammar& model = state->loaded->getModel();
  for (int n = 1; n < kSlots; ++n)
    if (model.has(n) && model.at(n).name == name) return n;
  return 0;
}

std::string quoteText(std::string_view text) { return quote(text); }

}  // namespace synlib
