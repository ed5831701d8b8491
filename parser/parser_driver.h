// The predictive parser on a loaded grammar. It keeps an explicit stack of
// grammar elements, asks the non-terminal on top for the rule of the
// lookahead (lookupMTab) and pushes that rule's right-hand side from its
// last element to its first (end, back). A word that the keyword table
// knows (find) is that keyword terminal.
//
// Ambiguous cells: the alternatives (addRulesInRevTo) are tried in the
// order of their rules, with backtracking; the first alternative that lets
// the whole input parse wins. What each non-terminal of an ambiguous cell
// derives from each position is explored once and remembered, so the
// search takes polynomial time; the steps of a parse are capped all the
// same (stepLimitFor), and past the cap the parse stops with "the parse
// needs too many steps; stopped".
//
// Syntax errors are reported at the furthest point that any alternative
// reached, with the terminals that the parser's state accepts there. The
// parse recovers by the single-token repair (insert, delete, replace) or
// the resumption that goes furthest over the next tokens, says which
// ("missing X before Y", "unexpected Y", "expected X, found Y"), and goes
// on to report later errors, never two at one token (at most
// kMaxRecoveries).
//
// Expansion functions (see synlib/expand.h) are called after a parse
// without errors, by replaying it; the parse tree is built the same way.
//
// Two engines run a parse: a fast path over flat tables read from the
// grammar once, and the backtracking parse, whose outcome and messages are
// always the ones given; engine.h states the contract between them.
#ifndef SYNLIB_PARSER_PARSER_DRIVER_H
#define SYNLIB_PARSER_PARSER_DRIVER_H

#include <synlib/expand.h>
#include <synlib/parser.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "analysis.h"
#include "diagnostics.h"
#include "loaded_grammar.h"
#include "scanner.h"

class DllDesc;

namespace synlib {

// The steps that a parse may take beyond what a plain predictive parse
// needs, for deciding ambiguous cells: kBacktrackBase and kBacktrackPerToken
// per token (stepLimitFor in engine.h).
constexpr std::size_t kBacktrackPerToken = 256;
constexpr std::size_t kBacktrackBase = 100000;
// Syntax errors reported before the parse stops ("too many syntax errors").
constexpr std::size_t kMaxRecoveries = 100;

struct ParseTreeNode {
  int symbol = 0;
  int token = -1;             // for a terminal: its index in the token list
  std::vector<int> children;  // node indices, in input order
};

struct ParseTree {
  std::vector<ParseTreeNode> nodes;
  int root = -1;
};

// Receives the events of an accepted parse as the replay walks its log,
// in input order: a traced non-terminal's opening at its first token (the
// end token for one that derived nothing), each matched token but the end,
// and the closing with the bytes [begin, end) that the non-terminal
// covered. Each answers false to stop the replay.
class ReplaySink {
 public:
  virtual ~ReplaySink() = default;
  virtual bool open(int symbol, const Token& first) = 0;
  virtual bool token(int symbol, const Token& token) = 0;
  virtual bool close(int symbol, std::size_t begin, std::size_t end) = 0;
};

// Finds an expansion function by name; null when there is none.
using ExpansionLookup = std::function<ExpansionCall(const char* name)>;

// Told, while a windowed pass over the input goes on, the offset before
// which that pass reads no more bytes, so that the memory behind it can go
// back to the system. The bytes must still read the same afterwards (a
// file mapping reads them from the file again): messages and a parse that
// starts again from the beginning read them.
using InputRelease = std::function<void(std::size_t before)>;

struct ParseOptions {
  bool buildTree = false;
  DllDesc* actions = nullptr;      // when set, expansion functions run after a clean parse
  ExpansionLookup lookup;          // the same through a function (instead of `actions`)
  std::ostream* output = nullptr;  // where the functions' print goes
  std::function<void(const char* text)> print;  // the same through a function
  ReplaySink* sink = nullptr;                   // gets the replay's events
  // false: always the backtracking parse, never the fast path (whose
  // outcome is the same; for comparing the two).
  bool fastPath = true;
  // false: the caller needs no token list (ParseOutcome::tokens). Without
  // a tree, functions, lookup or sink, the fast path then reads the tokens
  // through a bounded window, and a parse that it accepts without a lexical
  // error holds no more than the window. When it stopped after forced
  // choices only, it runs again through a window to a little before the
  // stop, and only the tokens from there on are kept; any other input is
  // scanned again whole as with true. The outcome and messages are the same.
  bool keepTokens = true;
  InputRelease releaseInput;  // when set, learns how far the windowed passes have read
};

struct ParseOutcome {
  bool accepted = false;  // parsed without lexical or syntax error (and functions succeeded)
  std::size_t syntaxErrors = 0;
  bool abandoned = false;      // the backtracking cap or the error cap stopped it
  bool actionFailed = false;   // an expansion function answered nonzero
  std::vector<Token> tokens;   // empty when keepTokens was false and windows sufficed
  std::size_t tokenCount = 0;  // the input's tokens, the end token included
  ParseTree tree;              // when requested and accepted
};

// An element whose expansion function the actions library lacks.
struct MissingExpansion {
  int nonTerminal = 0;
  int rule = 0;
  int position = 0;
  std::string name;
};

// Looks every element's expansion function up in `library` and lists those
// it lacks. The lookups cache nothing in the grammar (which parses on other
// threads may share): the replay looks the functions up again.
std::vector<MissingExpansion> resolveExpansions(const LoadedGrammar& grammar, DllDesc* library,
                                                std::size_t* resolved);
std::vector<MissingExpansion> resolveExpansions(const LoadedGrammar& grammar,
                                                const ExpansionLookup& lookup,
                                                std::size_t* resolved);
// The function named `name` in `library`, or null.
SynlibExpandFunction findInLibrary(DllDesc* library, const char* name);

// Checks that a loaded grammar and its scanner definitions fit together:
// the end terminal, every scanned terminal and the start symbol exist, each
// literal has the text its terminal's name gives and each pattern the
// terminal's name, every literal the grammar names is scanned, and
// the grammar is free of left recursion (which no predictive parser can
// run). Problems go to `diagnostics` (no position: they concern the files).
bool checkParseable(const LoadedGrammar& grammar, const ScannerSpec& scanner,
                    const Analysis& analysis, Diagnostics& diagnostics);

class KeywordIndex;

// The grammar read into the fast path's tables (parser_driver.cpp).
struct FastParseTables;

class ParseDriver {
 public:
  // `grammar` and `scanner` must outlive the driver; `scanner` compiled.
  // The grammar must have passed checkParseable.
  ParseDriver(const LoadedGrammar& grammar, const Scanner& scanner);

  // Scans and parses `input`. Messages go to `diagnostics` in input order.
  // Time and memory are linear in the input for a given grammar.
  ParseOutcome parse(std::string_view input, const ParseOptions& options,
                     Diagnostics& diagnostics) const;

  // How token `token` is named in "found ..." (num "42", "+", 'if', end of input).
  std::string describeToken(const Token& token, std::string_view input) const;

 private:
  const LoadedGrammar& grammar;
  const Scanner& scanner;
  int endTerminal;
  int emptyTerminal;
  std::shared_ptr<const FastParseTables> fast;       // null when the fast path can't be used
  std::shared_ptr<const KeywordIndex> keywordIndex;  // the scanner's keyword lookup
};

// The parse tree as indented text: helper non-terminals (names beginning
// with '_') are replaced by their children, so the tree follows the EBNF.
void writeTree(const ParseTree& tree, const Grammar& grammar, const std::vector<Token>& tokens,
               std::string_view input, std::ostream& out);
// The same tree as a Graphviz digraph.
void writeTreeDot(const ParseTree& tree, const Grammar& grammar, const std::vector<Token>& tokens,
                  std::string_view input, std::ostream& out);

}  // namespace synlib

#endif
