// Token patterns: a small regular-expression language compiled to one
// deterministic automaton over bytes, so that scanning never backtracks.
//
// Syntax: characters stand for themselves except the operators
// | * + ? ( ) [ ] . and \ ; `.` is any character but a newline; [abc],
// [a-z], [^...] are classes; escapes \n \t \r \f \v, \xHH and \x{H...},
// \d \w \s (ASCII digits, word characters, blanks) and their negations
// \D \W \S, the Unicode properties \p{Name} and \P{Name} (unicode.h), and
// a backslash before any punctuation character takes it literally. No
// anchors, no counted repetition, no back references: every pattern is a
// true regular language, matched in time linear in the text. A pattern
// that matches the empty text is refused.
//
// Characters are code points, read from the pattern as UTF-8 and matched
// as whole, well-formed UTF-8 sequences: `.`, a negated class or \P{L}
// never match an ill-formed byte, an overlong form or an encoded
// surrogate, and \xHH is the code point U+00HH. In the byte encoding
// (the grammar scans bytes) characters are bytes instead: `.` and classes
// match single bytes, \xHH is the byte HH, and \p is refused.
#ifndef SYNLIB_PARSER_PATTERN_H
#define SYNLIB_PARSER_PATTERN_H

#include <bitset>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace synlib {

// Limits that keep compilation bounded whatever the patterns say. A large
// Unicode class takes about a thousand states of the nondeterministic
// automaton (\p{L}: 290 nodes of shared UTF-8 tails), so that an identifier
// pattern of two such classes and the rest of a language fit.
constexpr std::size_t kMaxNfaStates = 32768;
constexpr std::size_t kMaxDfaStates = 2048;
constexpr int kMaxPatternNesting = 64;

// What a pattern's characters are: code points encoded as UTF-8, or bytes.
enum class PatternEncoding { kUtf8, kBytes };

// The automaton of a list of alternatives (patterns and literal texts);
// alternative i wins over alternative j > i when both match the same text.
class Automaton {
 public:
  explicit Automaton(PatternEncoding encoding = PatternEncoding::kUtf8) : encoding(encoding) {}

  // Adds alternative number `size()`: a pattern, or a literal text taken as
  // it stands. Answers false with `*error` (and `*errorOffset`, an offset
  // into the pattern) when the pattern is malformed, matches the empty
  // text, or the limits are exceeded; in UTF-8, also when the pattern or
  // the literal is not well-formed UTF-8.
  bool addPattern(std::string_view pattern, std::string* error, std::size_t* errorOffset);
  bool addLiteral(std::string_view text, std::string* error);
  // Builds the deterministic automaton; false with `*error` when it would
  // need more than kMaxDfaStates states.
  bool build(std::string* error);

  int start() const { return 0; }
  // The state after `byte` from `state`, or -1 (no match can continue).
  int step(int state, unsigned char byte) const {
    return transitions[static_cast<std::size_t>(state) * classCount + classOf[byte]];
  }
  // The alternative that a match ending in `state` stands for, or -1.
  int accepting(int state) const { return accepts[static_cast<std::size_t>(state)]; }
  std::size_t states() const { return accepts.size(); }
  // The shortest text whose match is alternative `alternative` (letters
  // and digits preferred), or "" when there is none.
  std::string sample(int alternative) const;

 private:
  struct NfaState {
    enum Kind { kEpsilon, kSet, kAccept } kind = kEpsilon;
    int out1 = -1;
    int out2 = -1;
    int alternative = -1;
    std::bitset<256> set;
  };
  struct Fragment {
    int start;
    int end;  // an epsilon state whose out1 is still free
  };
  class Parser;

  int newState(NfaState::Kind kind);
  bool attach(int start);

  PatternEncoding encoding;
  std::vector<NfaState> nfa;
  std::vector<int> starts;  // the start state of each alternative
  int count = 0;
  bool overflow = false;

  int classCount = 1;
  unsigned char classOf[256] = {};
  std::vector<int> transitions;
  std::vector<int> accepts;
};

}  // namespace synlib

#endif
