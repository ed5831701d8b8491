// The scanner of the input language and its definitions, which travel
// beside a compiled grammar as FILE.tokens (the compiled file itself holds
// only symbols, rules and the table).
//
// FILE.tokens is a text file, one directive a line, texts in double quotes
// with \\ \" \n \t \r \f \v and \xHH escapes, '#' starting a comment line:
//
//   synlib-tokens 2                 first line: format and version
//   digest sha256 9f86d0...         the SHA-256 of the compiled file's bytes
//   end 1                           the end-of-input terminal
//   empty 2                         the terminal of the empty rule
//   whitespace " \t\r\n"            the bytes skipped between tokens
//   line-comment "//"               a comment up to the end of the line
//   block-comment "/*" "*/"         a comment between two texts (not nested)
//   literal 5 "+"                   terminal 5 is the text +
//   pattern 3 "num" "[0-9]+"        terminal 3, named num, is a pattern
//   encoding bytes                  the input is bytes (default: utf-8)
//   keywords case-insensitive       words are looked up folded (default:
//                                   case-sensitive)
//
// Keywords are not listed: the compiled file's keyword table holds them.
// The last two lines are written only when they differ from the default.
// The digest (64 hexadecimal digits) ties the definitions to the one
// compiled file they were written with: a reader refuses the pair when the
// compiled file's bytes have another digest. Format 1 had no digest and is
// refused with a request to compile the grammar again.
//
// Scanning rules, at each position after whitespace and comments: the
// longest match wins. A word ([A-Za-z_][A-Za-z0-9_]*) that the keyword
// lookup knows is that keyword when no literal or pattern matches a longer
// text; keywords are whole words. Otherwise among the literals and patterns
// that match the longest text, a literal wins, then the pattern listed
// first. What no token begins (an unknown word, characters that begin no
// token, ill-formed UTF-8) is a lexical error, one message and one token of
// kUnknownTerminal, which no grammar has: the parse repairs it as one bad
// token. Pieces of an error that touch (`tru@`, `@@@`) are one error, and
// so is a token glued to the error after it: where the automaton ran on
// past the token's end into it (`1.e`), or where the token ends between
// two word bytes ([A-Za-z0-9_] and the bytes from 0x80 on: `0x`); a word
// glued behind the error joins it too (`\xE4dte`). An error that a
// pattern's token began is "malformed NAME" and still that pattern's token.
// A quoted token that no pattern matches whole (a string with a bad
// escape) is one message and still that pattern's token, and the scan
// resumes after its closing quote.
// In UTF-8 (the default encoding) the input must be well-formed UTF-8:
// ill-formed bytes, wherever they stand (comments included), are reported
// with their byte offset and skipped; patterns match code points
// (pattern.h). In the byte encoding any bytes are taken as they come.
// With case-insensitive keywords a word is looked up with its ASCII
// letters in lower case, the form in which the keyword table files them.
// Scanning takes time linear in the input (maximal munch with memoised
// dead ends).
//
// The scan runs on tables made by compile: one byte-flag table (whitespace,
// comment openers' first bytes, word bytes) and the automaton as a dense
// table of states by bytes. Token texts stay in the input (offset and
// length); lines and columns are found lazily, only where a token or a
// message needs one.
#ifndef SYNLIB_PARSER_SCANNER_H
#define SYNLIB_PARSER_SCANNER_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "diagnostics.h"
#include "pattern.h"

namespace synlib {

constexpr const char* kDefaultWhitespace = " \t\r\n\f\v";

struct ScannerSpec {
  struct Literal {
    int terminal = 0;
    std::string text;
  };
  struct Pattern {
    int terminal = 0;
    std::string name;
    std::string regex;
  };

  int endTerminal = 1;
  int emptyTerminal = 2;
  std::string whitespace = kDefaultWhitespace;
  std::vector<std::string> lineComments;
  std::vector<std::pair<std::string, std::string>> blockComments;
  std::vector<Literal> literals;
  std::vector<Pattern> patterns;
  // What the input is: UTF-8, or bytes taken as they come.
  PatternEncoding encoding = PatternEncoding::kUtf8;
  // Whether keywords are looked up with their ASCII letters folded to
  // lower case (foldKeyword), so that BEGIN, Begin and begin are one.
  bool caseInsensitiveKeywords = false;
  // The digest of the compiled file these definitions belong to (digest.h);
  // "" in a spec that no FILE.tokens was read into or written from yet.
  std::string grammarDigest;
};

// The version that writeTokensText writes and readTokensText reads.
constexpr int kTokensFormat = 2;

// The path of the scanner definitions that belong to compiled file `path`.
std::string tokensPath(const std::string& path);

// The text of FILE.tokens for `spec`, whose grammarDigest must be set.
std::string writeTokensText(const ScannerSpec& spec);
// Reads FILE.tokens; false with messages (line and column in `text`) in
// `diagnostics` when it is malformed, of another format, or without its
// digest line.
bool readTokensText(std::string_view text, ScannerSpec* spec, Diagnostics& diagnostics);

struct Token {
  int terminal = 0;
  std::size_t offset = 0;
  std::size_t length = 0;
  Location where;
};

// The length of the UTF-8 byte order mark that `text` begins with (3), or
// 0: the scan starts after it, and columns count from there.
std::size_t byteOrderMarkLength(std::string_view text);

// Answers the keyword terminal of a word, or 0.
using KeywordLookup = std::function<int(std::string_view word)>;

// `word` with its ASCII letters in lower case: the one form in which
// case-insensitive keywords are filed and looked up. Other bytes stay.
std::string foldKeyword(std::string_view word);
// The same into `out`, which holds `word.size()` bytes at least.
inline void foldKeyword(std::string_view word, char* out) {
  for (char c : word) *out++ = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr std::size_t kMaxScanErrors = 100;

// The terminal of a token that is a lexical error (not a grammar's terminal:
// those start at 1).
constexpr int kUnknownTerminal = 0;

// The line and column of offsets into one text, asked in ascending order:
// what `advance` from the text's start would give. Only the bytes that
// change a column's count are visited, newlines and continuation bytes,
// each found by a search that skips the others: linear in the text over all
// the questions. A search looks at most kLocatorReach bytes past the offset
// asked, so that the bytes read are those near the scan. The text must
// outlive the locator.
constexpr std::size_t kLocatorReach = std::size_t(1) << 16;

class OffsetLocator {
 public:
  // Line 1 starts at offset `first` (after a byte order mark).
  explicit OffsetLocator(std::string_view text, std::size_t first = 0);

  // `offset` (at most the text's size) must not be below the previous
  // question's.
  Location locate(std::size_t offset) {
    if (newline < offset) passLines(offset);
    if (continuation < offset) passContinuations(offset);
    return Location{line, static_cast<int>(offset - lineStart - continuations) + 1};
  }

 private:
  void passLines(std::size_t offset);
  void passContinuations(std::size_t offset);

  const unsigned char* data;
  std::size_t size;
  // The first newline not yet passed, and the first continuation byte not
  // yet counted (here or later); either may instead be the end of a search
  // that found none before it, to be searched on from there.
  std::size_t newline;
  std::size_t continuation;
  int line = 1;
  std::size_t lineStart = 0;
  std::size_t continuations = 0;  // continuation bytes counted since lineStart
};

class KeywordIndex;
class Scanner;
struct PlainScan;

// One scan of an input taken in steps, for a consumer that works on the
// tokens while the scan goes on; Scanner::scan takes it in one step. The
// tokens and messages are those of Scanner::scan. The scanner, the input,
// the lookup, the diagnostics and the token vector must outlive the scan.
class TokenScan {
 public:
  // Appends to `tokens`, which should start empty.
  TokenScan(const Scanner& scanner, std::string_view input, const KeywordLookup& keywords,
            Diagnostics& diagnostics, std::vector<Token>& tokens);
  // Scans on until `tokens` holds at least `count` tokens or the whole
  // input is scanned, its end token appended.
  void scanTo(std::size_t count);
  bool finished() const { return done; }
  // For a consumer that reads each token once, in order: drops the tokens
  // that `tokens` holds and scans the next ones into it, at most `window`
  // of them (the vector never grows past that). Their tokens and messages
  // are still those of Scanner::scan, in the same order, but from the
  // first call on, tokens carry no line and column unless `locate`
  // (`where` stays unset; messages still have theirs).
  void scanWindow(std::size_t window, bool locate = false);
  // The tokens scanned so far, the dropped ones included.
  std::size_t tokenCount() const { return dropped + tokens.size(); }
  // The indexes of the tokens that follow a comment or a quoted token that
  // never closed (the end token after a comment open at the end), in
  // ascending order: what a parse misses there may be inside it.
  const std::vector<std::size_t>& afterUnclosed() const { return unclosed; }
  // For a parse that takes the tokens one at a time and keeps none: the
  // common path (scan_step.h's scanToken) on these tables from position(),
  // and takeOne where it stops. Their tokens and messages are those of
  // Scanner::scan; tokens carry no line and column.
  PlainScan plainTables() const;
  const unsigned char* position() const { return bytes + at; }
  const unsigned char* inputBegin() const { return bytes; }
  const unsigned char* inputEnd() const { return bytes + size; }
  struct Taken {
    int terminal;                   // the token's
    std::size_t offset;             // where it begins
    const unsigned char* position;  // where the scan goes on
    bool common;                    // whether scanToken may take it on from there
  };
  // Takes the next token by the full path from `position`, after `common`
  // tokens that scanToken took since the last call. Only after the end
  // token: terminal -1.
  Taken takeOne(const unsigned char* position, std::size_t common);
  // An index that answers as the keyword lookup does, which the common
  // path then asks directly (null: the lookup alone). It must outlive the
  // scan. With case-insensitive keywords the common path asks it for the
  // folded word, as the folding lookup does.
  void useKeywordIndex(const KeywordIndex* index) { keywordIndex = index; }

 private:
  bool step(std::size_t count);
  // Adds a lexical error about the bytes [from, to) (from at or after
  // every earlier question to the locator).
  void report(std::size_t from, std::size_t to, std::string message);
  // Reports the ill-formed UTF-8 at `from` (before `to`), with any that
  // follows it at once, as one error; answers where it ends.
  std::size_t reportIllFormed(std::size_t from, std::size_t to);
  // Where the ill-formed UTF-8 at `from` ends (before `to`), with any that
  // follows it at once; the message about those bytes.
  std::size_t illFormedEnd(std::size_t from, std::size_t to) const;
  std::string illFormedMessage(std::size_t from, std::size_t end) const;
  // In UTF-8, reports every ill-formed stretch of the bytes [from, to),
  // which the scan skips without matching (a comment's).
  void checkUtf8(std::size_t from, std::size_t to);
  // Reports the error [badFrom, at) and adds its token.
  void flushBad();
  // Adds the held token, or the error gathered; false when neither is
  // pending.
  bool flushPending();
  void pushHeld();
  // Whether byte `i` is a word byte (kByteGlue).
  bool glue(std::size_t i) const;
  // Whether the bytes [from, to) are word bytes, and so is the one before.
  bool gluedWord(std::size_t from, std::size_t to) const;
  // Where a quoted token that begins at `from` but matches no pattern
  // ends: after its closing quote (`*closed`), or at the end of its line;
  // `from` when no quoted token begins there (the byte is no quote that
  // some pattern begins with).
  std::size_t brokenQuoteEnd(std::size_t from, bool* closed) const;
  void makeRoom();

  const Scanner& scanner;
  std::string_view input;
  const unsigned char* bytes;
  std::size_t size;
  // With case-insensitive keywords: the caller's lookup behind one that
  // folds the word first, which both paths of the scan then call.
  KeywordLookup folding;
  const KeywordLookup& keywords;
  Diagnostics& diagnostics;
  std::vector<Token>& tokens;
  OffsetLocator locator;
  std::size_t at = 0;
  std::size_t errors = 0;
  // The lexical error being gathered, [badFrom, at): the pattern whose
  // token began it, or null; its first ill-formed UTF-8, [illFrom, illEnd).
  std::size_t badFrom = std::string_view::npos;
  const ScannerSpec::Pattern* badPattern = nullptr;
  std::size_t illFrom = std::string_view::npos;
  std::size_t illEnd = 0;
  // A token that the full path matched but holds back, because it ends
  // glued to what follows: an error there joins it (`at` is its end).
  Token held;
  const ScannerSpec::Pattern* heldPattern = nullptr;
  bool holding = false;
  std::vector<std::size_t> unclosed;  // afterUnclosed
  // The end of the last word measured: every byte from a later word start
  // up to it is a word byte, so a word is measured once however many
  // shorter tokens are cut from it.
  std::size_t wordEnd = 0;
  // (state, position) pairs from which the automaton is known to reach no
  // further accepting state: maximal munch then never rescans a dead end,
  // which keeps the whole scan linear. Only pairs after the current
  // position can be met again, so the set is dropped once the scan passes
  // the furthest of them (deadLimit).
  std::unordered_set<std::uint64_t> deadEnds;
  std::size_t deadLimit = 0;
  std::vector<std::uint64_t> visited;
  bool done = false;
  std::size_t dropped = 0;  // tokens that scanWindow dropped
  bool locating = true;     // whether tokens get their line and column
  const KeywordIndex* keywordIndex = nullptr;
};

class Scanner {
 public:
  // Compiles the spec's literals and patterns; false with `*error` when a
  // pattern is malformed or the automaton too large.
  bool compile(const ScannerSpec& spec, std::string* error);
  // The tokens of `input`, ended by one token of the end terminal (at the
  // end of the input). Lexical errors go to `diagnostics`; after
  // kMaxScanErrors of them the rest of the input is not scanned.
  std::vector<Token> scan(std::string_view input, const KeywordLookup& keywords,
                          Diagnostics& diagnostics) const;
  // A shortest text that scans as terminal `terminal` (a literal's text, a
  // pattern's shortest match), or "" when the spec has no such terminal.
  std::string sample(int terminal) const;
  const ScannerSpec& getSpec() const { return spec; }
  // The first pattern whose shortest match begins with the quote byte
  // `quote` (a string's), or null: what a broken quoted token was meant to be.
  const ScannerSpec::Pattern* quotedPattern(unsigned char quote) const;
  // Where the scan goes on after a comment that opens at `p` (before
  // `end`): `p` when none opens there; null when the comment is one to
  // report (it never closes, or in UTF-8 it holds ill-formed bytes).
  const unsigned char* skipComment(const unsigned char* p, const unsigned char* end) const;

 private:
  friend class TokenScan;

  ScannerSpec spec;
  Automaton automaton;
  std::vector<int> terminalOf;  // alternative index -> terminal
  // What each byte may begin or continue (the kByte... flags of scanner.cpp).
  unsigned char byteFlags[256] = {};
  // The automaton by state and byte: entry (state * 256 + byte) is -1 when
  // no match continues, else the next state times 256, the offset of its
  // own row.
  std::vector<std::int32_t> steps;
  std::vector<int> acceptOf;  // state -> alternative, or -1
  // The common path's tables (scan_step.h). tokenOf: state -> the terminal
  // of a match that ends there when it is one from 1 to 399, else 0; and
  // above it (kGlueShift) whether the bytes that lead into the state glue.
  // leads: what a token that begins with a byte takes (the kLead... kinds,
  // a one-byte token's terminal above them), without and with words
  // weighed against keywords.
  std::vector<int> tokenOf;
  std::uint32_t leads[2][256] = {};
  // Bit (second & 63) of commentPairs[first][second >> 6]: whether a
  // comment may open with the two bytes (any second byte after a
  // one-byte opener).
  std::uint64_t commentPairs[256][4] = {};
};

}  // namespace synlib

#endif
