/// @file
/// The parser runtime (library synlib_parser, CMake target synlib::parser):
/// load a compiled grammar with its scanner definitions, then parse input
/// with it and get the outcome as data: diagnostics, a syntax tree, events
/// for a streaming consumer, and calls of the grammar's expansion functions.
///
/// Conventions: nothing throws across this interface and nothing prints by
/// itself (parseInput writes only to the streams that its caller hands it).
/// Failures are values: a null parser with a reason, a ParseResult whose
/// status says why. A loaded Parser is immutable; any number of threads may
/// parse with one Parser at the same time, each call owning its own state.
/// Loads and releases are serialised inside the library, which holds
/// CoreLibraryLock around every call into the core library.
#ifndef SYNLIB_PARSER_H
#define SYNLIB_PARSER_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "expand.h"
#include "parser_export.h"

class DllDesc;

namespace synlib {

/// A place in an input: a byte range and the line and column of its first
/// byte (from 1; columns count UTF-8 characters). Line 0 means no place.
struct Span {
  std::size_t begin = 0;  ///< offset of the first byte
  std::size_t end = 0;    ///< offset one past the last byte (begin == end: empty)
  int line = 0;
  int column = 0;
};

/// What a diagnostic is about.
enum class DiagnosticKind {
  kLexical,    ///< unexpected characters, an unknown word, an unterminated comment
  kSyntax,     ///< the token found is not one that the grammar allows there
  kLimit,      ///< the parse stopped: too much backtracking, too many errors or steps
  kExpansion,  ///< an expansion function was not found or answered nonzero
};

/// One message about an input. `message` is what follows "FILE:LINE:COL: "
/// when a program prints it the way the synlib tool does.
struct ParseDiagnostic {
  DiagnosticKind kind = DiagnosticKind::kSyntax;
  Span where;
  std::string message;
  /// A syntax error's terminals that would have been accepted there,
  /// ascending (empty for the other kinds).
  std::vector<int> expected;
  /// A syntax error's terminal of the token found (the end terminal at the
  /// end of the input); 0 for the other kinds.
  int found = 0;
};

/// An element of a rule whose expansion function could not be found.
struct UnresolvedExpansion {
  int nonTerminal = 0;  ///< the rule's non-terminal
  int rule = 0;         ///< the rule's number, from 1
  int position = 0;     ///< the element's place in the rule, from 1
  std::string name;     ///< the expansion name
};

/// The function that an expansion name stands for, as Expansions::find
/// answers it: a plain function (registered, or exported from the library)
/// or a callback with the data it was registered with; empty when none.
struct ExpansionCall {
  SynlibExpandFunction function = nullptr;
  SynlibExpandCallback callback = nullptr;
  void* data = nullptr;

  explicit operator bool() const noexcept { return function != nullptr || callback != nullptr; }
  /// Calls the function, which must not be empty.
  int operator()(SynlibExpandContext* context) const {
    return function != nullptr ? function(context) : callback(data, context);
  }
};

/// The functions that a grammar's expansion names stand for: functions
/// registered by name in the program, and a library searched for the names
/// not registered. Filled by one thread; afterwards read-only, and then
/// shared by any number of parses.
class SYNLIB_PARSER_API Expansions {
 public:
  Expansions() noexcept;
  ~Expansions();
  Expansions(const Expansions&) = delete;  // the library pointer stays the caller's
  Expansions& operator=(const Expansions&) = delete;

  /// Registers `function` under `name` (1 to 40 characters), replacing an
  /// earlier registration of the name. False for a null function, an empty
  /// or too long name, or exhausted memory.
  bool add(std::string_view name, SynlibExpandFunction function) noexcept;
  /// The same for a callback, called with `data` (which stays the
  /// caller's, and may be null).
  bool add(std::string_view name, SynlibExpandCallback callback, void* data) noexcept;
  /// The library searched (through LibraryDesc::getMethod, C linkage) for
  /// names not registered; null for none. The caller keeps it loaded while
  /// parses use these expansions.
  void setLibrary(DllDesc* library) noexcept;
  /// Where the functions' `print` goes (called on the parsing thread);
  /// without it their output is dropped.
  void setOutput(std::function<void(const char* text)> print) noexcept;

  /// The function for `name`: the registered one, else the library's;
  /// empty when neither has it.
  ExpansionCall find(const char* name) const noexcept;
  /// Hands `text` to the output set by setOutput, if any.
  void print(const char* text) const;

 private:
  struct State;
  std::unique_ptr<State> state;
};

/// The syntax tree of an accepted parse, all of it in one arena. Nodes are
/// numbered in preorder from 0 (the root, the start symbol) and linked to
/// their parent, first child and next sibling. The helper non-terminals
/// that the compiler makes for ( ), [ ] and { } are left out: their
/// children belong to the enclosing node, so the tree follows the grammar
/// text. Movable, not copyable.
class SYNLIB_PARSER_API SyntaxTree {
 public:
  static constexpr std::uint32_t kNone = 0xFFFFFFFFu;  ///< no such node

  struct Node {
    int symbol = 0;              ///< the symbol's number
    const char* name = nullptr;  ///< the symbol's name, valid while the Parser lives
    bool terminal = false;       ///< true for a token
    Span where;                  ///< the bytes covered (a token: its text)
    std::uint32_t parent = kNone;
    std::uint32_t firstChild = kNone;
    std::uint32_t nextSibling = kNone;
    std::uint32_t childCount = 0;
  };

  SyntaxTree() noexcept;
  ~SyntaxTree();
  SyntaxTree(SyntaxTree&& other) noexcept;
  SyntaxTree& operator=(SyntaxTree&& other) noexcept;
  SyntaxTree(const SyntaxTree&) = delete;  // an arena is moved, never copied
  SyntaxTree& operator=(const SyntaxTree&) = delete;

  /// True when the tree has no node (not asked for, or the parse failed).
  bool empty() const noexcept { return size() == 0; }
  std::size_t size() const noexcept;
  /// Node `index`, which must be below size().
  const Node& node(std::uint32_t index) const noexcept;
  /// The root's index, or kNone for an empty tree.
  std::uint32_t root() const noexcept { return empty() ? kNone : 0; }

  /// Walks the tree depth first in input order: `enter` before a node's
  /// children, `leave` after them. `enter` answers false to skip the
  /// node's children (its leave still comes). `leave` may be empty.
  void walk(const std::function<bool(const Node&)>& enter,
            const std::function<void(const Node&)>& leave = {}) const;

  struct Arena;  ///< the library's own

 private:
  friend class Parser;
  std::unique_ptr<Arena> arena;
};

/// What a streaming consumer gets, in input order: the opening of each
/// non-terminal (helpers left out, as in SyntaxTree), each token, and the
/// closing of the non-terminal. Each callback answers true to go on, false
/// to stop the parse (status kStopped). The defaults do nothing.
class SYNLIB_PARSER_API ParseEvents {
 public:
  virtual ~ParseEvents();
  /// A non-terminal begins at `where` (an empty span at its first token).
  virtual bool enter(int symbol, const Span& where);
  /// A token was matched.
  virtual bool token(int terminal, const Span& where);
  /// The non-terminal opened last ends; `where` covers its tokens.
  virtual bool leave(int symbol, const Span& where);
};

/// How one parse should run.
struct ParseRequest {
  bool tree = false;  ///< build the SyntaxTree of an accepted parse
  /// Receives events. An accepted parse delivers all of them; a rejected
  /// one those of some prefix of the input (possibly none).
  ParseEvents* events = nullptr;
  /// When set, every expansion function is looked up before the parse
  /// starts (status kMissingExpansions when one is missing) and called
  /// after an accepted parse, in input order (see expand.h).
  const Expansions* expansions = nullptr;
  /// The input's name: the `fileName` that expansion functions see.
  std::string inputName = "-";
  /// false: always the backtracking engine, never the fast LL(1) path
  /// (same outcome; for comparing the two).
  bool fastPath = true;
};

/// How a parse ended.
enum class ParseStatus {
  kAccepted,           ///< the whole input parsed (and every expansion function succeeded)
  kRejected,           ///< lexical or syntax errors: see diagnostics
  kAbandoned,          ///< a limit stopped the parse (a kLimit diagnostic says which)
  kExpansionFailed,    ///< an expansion function answered nonzero (a kExpansion diagnostic)
  kMissingExpansions,  ///< expansion functions are missing (see `missing`); nothing parsed
  kStopped,            ///< an event callback answered false
  kInputError,         ///< the input could not be read, or memory ran out (see `error`)
};

/// The outcome of one parse; owns all it holds.
struct ParseResult {
  ParseStatus status = ParseStatus::kInputError;
  bool accepted() const { return status == ParseStatus::kAccepted; }
  std::vector<ParseDiagnostic> diagnostics;  ///< ordered by position
  std::vector<UnresolvedExpansion> missing;  ///< for kMissingExpansions
  /// For kInputError the reason; for kMissingExpansions the names missing
  /// ("missing expansion functions: onAdd, onPrint").
  std::string error;
  std::size_t tokens = 0;  ///< tokens scanned, the end token included
  SyntaxTree tree;         ///< when asked for and accepted
};

/// How the scanner makes a terminal.
enum class TokenKind {
  kNone,     ///< no terminal, or one that is never scanned (the empty terminal)
  kEnd,      ///< the end of the input
  kKeyword,  ///< a word of the keyword table
  kLiteral,  ///< a fixed text
  kPattern,  ///< a pattern (a token class)
};

/// A compiled grammar and its scanner definitions, loaded, checked and
/// immutable, ready to parse. Made only by the load functions and shared
/// through std::shared_ptr; the last owner releases it.
class SYNLIB_PARSER_API Parser {
 public:
  /// Loads the compiled grammar file `path` and its scanner definitions
  /// `path`.tokens. Null with `*error` (naming the file, and the byte
  /// offset or line of a malformed part) when a file can't be read, is
  /// malformed, or the two don't belong together; nothing stays loaded.
  static std::shared_ptr<const Parser> loadFile(const std::string& path,
                                                std::string* error) noexcept;
  /// The same from memory: `image` (the compiled file's bytes) and `tokens`
  /// (the text of its scanner definitions). Nothing loaded refers into
  /// either afterwards.
  static std::shared_ptr<const Parser> loadBytes(const void* image, std::size_t imageSize,
                                                 std::string_view tokens,
                                                 std::string* error) noexcept;

  ~Parser();
  Parser(const Parser&) = delete;  // owns the loaded symbols
  Parser& operator=(const Parser&) = delete;

  /// Scans and parses `input`. Any number of parses may run on one Parser
  /// at once. Time and memory are linear in the input.
  ParseResult parse(std::string_view input, const ParseRequest& request = {}) const noexcept;
  /// Parses the file `path` (kInputError, with the reason, when it can't
  /// be read), mapped where the system can map it: memory of the bytes the
  /// parse has passed goes back to the system, so that a parse without a
  /// tree doesn't grow with the file. The file must not change during the
  /// parse. `request.inputName` is taken as given; "-" means the path.
  ParseResult parseFile(const std::string& path, const ParseRequest& request = {}) const noexcept;

  /// The elements whose expansion functions `expansions` lacks (empty when
  /// it has them all); `*resolved`, when given, counts those it has.
  std::vector<UnresolvedExpansion> findMissing(const Expansions& expansions,
                                               std::size_t* resolved = nullptr) const noexcept;

  /// The start symbol: the lowest-numbered non-terminal.
  int startSymbol() const noexcept;
  /// The terminal that ends every input.
  int endTerminal() const noexcept;
  /// Whether symbol `number` was loaded.
  bool has(int number) const noexcept;
  /// The symbol's name as loaded ("+", if, num, Expr); "" when none.
  const char* symbolName(int number) const noexcept;
  /// How messages name the symbol: literals with their quotes ("+"),
  /// keywords in single quotes ('if'), the end terminal "end of input".
  std::string displayName(int number) const;
  /// How the scanner makes terminal `number`.
  TokenKind tokenKind(int number) const noexcept;
  /// True for a helper non-terminal of ( ), [ ] or { } (a name beginning with '_').
  bool isHelper(int number) const noexcept;
  /// The numbers of the loaded symbols, ascending.
  std::vector<int> symbols() const;
  /// The number of the symbol named `name` as loaded, or 0.
  int findSymbol(std::string_view name) const noexcept;

  struct Impl;  ///< the library's own
  const Impl& impl() const noexcept { return *state; }

 private:
  Parser() noexcept;
  std::unique_ptr<Impl> state;
};

/// `text` between double quotes, with backslash escapes for quotes,
/// backslashes, newlines, tabs, carriage returns and (in hexadecimal) other
/// control bytes: how messages and the tool show a piece of input.
SYNLIB_PARSER_API std::string quoteText(std::string_view text);

/// Holds the process-wide lock of the core library (synlib.h), which runs
/// one operation at a time. The parser and compiler libraries hold it for
/// every load, release and build; a program that calls the core library
/// itself while other threads load or release parsers holds it too.
/// Recursive: a thread that holds it may take it again.
class SYNLIB_PARSER_API CoreLibraryLock {
 public:
  CoreLibraryLock() noexcept;
  ~CoreLibraryLock();
  CoreLibraryLock(const CoreLibraryLock&) = delete;  // one lock, one release
  CoreLibraryLock& operator=(const CoreLibraryLock&) = delete;
};

/// How one of the grammar tools here and in compiler.h ended. The number is
/// the synlib tool's exit status, except for kOutOfMemory, after which the
/// tool says "out of memory" and answers 1.
enum class ToolStatus {
  kDone = 0,         ///< success
  kFailed = 1,       ///< a fault in a grammar, a file or an input, described on `err`
  kUnloadable = 2,   ///< a grammar to compare could not be loaded (diffGrammars)
  kOutOfMemory = 3,  ///< memory ran out; what was written before stands
};

/// What parseInput is given: the `synlib parse` command line.
struct ParseCommandOptions {
  std::string grammar;  ///< the compiled grammar file, with its FILE.tokens
  std::string input;    ///< the input file; "" or "-": the stream `in`
  std::string actions;  ///< the library of expansion functions to call, or ""
  bool tree = false;    ///< write the parse tree as indented text
  bool dot = false;     ///< write the parse tree as a Graphviz graph
  bool json = false;    ///< write the syntax tree as JSON, with every node's position
};

/// Loads and checks a compiled grammar file, parses an input with it and
/// writes what `synlib parse` prints: the expansion functions' output and
/// the tree asked for to `out`, the messages to `err` ("FILE:LINE:COL:
/// message", one a line). Holds CoreLibraryLock while it runs.
SYNLIB_PARSER_API ToolStatus parseInput(const ParseCommandOptions& options, std::istream& in,
                                        std::ostream& out, std::ostream& err) noexcept;

}  // namespace synlib

#endif
