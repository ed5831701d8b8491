// The scanner's common path for one token, on the tables that
// Scanner::compile makes: whitespace and comments skipped, then a token
// that the automaton matches outright (its run ends in an accepting state)
// or a keyword. Inline, so that a loop that takes tokens one at a time (the
// window scan of scanner.cpp, the fast parse of fast_path.cpp) keeps its
// place and the tables in registers. What it can't decide (an error, a
// dead end of the automaton, a comment to report, a token glued to what
// follows) it leaves to TokenScan's full path, which gives the same tokens.
#ifndef SYNLIB_PARSER_SCAN_STEP_H
#define SYNLIB_PARSER_SCAN_STEP_H

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "grammar.h"
#include "keyword_index.h"
#include "noinline.h"
#include "scanner.h"

namespace synlib {

// Flags of Scanner::byteFlags.
constexpr unsigned char kByteSpace = 1;         // a whitespace byte
constexpr unsigned char kByteCommentStart = 2;  // the first byte of a comment opener
constexpr unsigned char kByteWordStart = 4;     // [A-Za-z_]
constexpr unsigned char kByteWordChar = 8;      // [A-Za-z0-9_]
// [A-Za-z0-9_] and the bytes from 0x80 on: what a word of the input is
// made of, where a token that ends between two of them may be a broken one.
constexpr unsigned char kByteGlue = 16;

constexpr std::int32_t kRow = 256;  // entries per state in Scanner::steps

// Kinds of Scanner::leads: what the common path does with a token's first
// byte, in the low byte of an entry. Above it stands a one-byte token's
// terminal, or the automaton's row after the byte (a multiple of kRow,
// whose low byte is free). kLeadComment is a flag beside the kinds: the
// byte may open a comment, which is checked first.
constexpr std::uint32_t kLeadSlow = 0;   // left to the full path
constexpr std::uint32_t kLeadSpace = 1;  // whitespace
// A one-byte token that no match continues and no word holds, whose
// terminal is above the kind.
constexpr std::uint32_t kLeadSingle = 2;
constexpr std::uint32_t kLeadRun = 3;       // the automaton's match, its row above the kind
constexpr std::uint32_t kLeadWord = 4;      // the same, or a keyword
constexpr std::uint32_t kLeadWordOnly = 5;  // a keyword: the automaton takes no step
// kLeadWord where the automaton's run ends where the word does: a keyword
// is then known without the run.
constexpr std::uint32_t kLeadIdentifier = 6;
constexpr std::uint32_t kLeadComment = 8;
constexpr std::uint32_t kLeadKind = 0xFF;
constexpr int kLeadShift = 8;
static_assert(kRow % (kLeadKind + 1) == 0, "a row leaves the kind's byte free");

// Scanner::tokenOf: the terminal, and above it how the bytes that lead
// into the state glue: always, never, or some do.
constexpr int kTokenTerminal = 0xFFFF;
constexpr int kGlueShift = 16;
constexpr int kGlueNever = 0;
constexpr int kGlueAlways = 1;
constexpr int kGlueMixed = 2;

// Leads that leave every byte to the full path: the common path's tables
// where it may not go on.
inline constexpr std::uint32_t kSlowLeads[256] = {};

// What the common path reads: the scanner's tables and the keyword lookups.
struct PlainScan {
  const Scanner* scanner;             // for its comment openers
  const std::uint32_t* leads;         // Scanner::leads, for words weighed or not
  const std::int32_t* table;          // Scanner::steps
  const int* tokenOf;                 // state -> terminal, or 0
  const unsigned char* flags;         // Scanner::byteFlags
  const std::uint64_t* commentPairs;  // Scanner::commentPairs
  const KeywordLookup* words;         // the keyword lookup; null when words aren't weighed
  const KeywordIndex* index;          // answers as `words`, faster; or null
  bool fold;                          // whether `index` is asked for the folded word
};

// The next token from `p` (before `end`) by the common path: its terminal,
// from 1 to 399, with `start` at its first byte and `p` after it. 0 when
// the full path
// must take the scan on from `p` (whitespace and comments before it
// skipped), or `p` reached the end. No dead end may lie ahead of `p`.
SYNLIB_ALWAYS_INLINE int scanToken(const PlainScan& s, const unsigned char*& p,
                                   const unsigned char* end, const unsigned char*& start) {
  const std::uint32_t* const leads = s.leads;
  while (true) {
    if (p == end) return 0;
    const std::uint32_t lead = leads[*p];
    if (lead == kLeadSpace) {
      do ++p;
      while (p != end && leads[*p] == kLeadSpace);
      continue;
    }
    std::uint32_t kind = lead & kLeadKind;
    if (kind == kLeadSingle) {
      start = p++;
      return static_cast<int>(lead >> kLeadShift);
    }
    if (kind & kLeadComment) {
      if (p + 1 == end || (s.commentPairs[p[0] * 4u + (p[1] >> 6)] >> (p[1] & 63)) & 1) {
        const unsigned char* after = s.scanner->skipComment(p, end);
        if (after == nullptr) return 0;
        if (after != p) {
          p = after;
          continue;
        }
      }
      kind &= ~kLeadComment;
      if (kind == kLeadSingle) {
        start = p++;
        return static_cast<int>(lead >> kLeadShift);
      }
    }
    if (kind == kLeadSlow) return 0;
    const unsigned char* q = p;
    int terminal = 0;
    int glue = kGlueAlways;
    if (kind == kLeadIdentifier && s.index != nullptr) {
      // The keyword wins over the run, which would end where it does.
      const unsigned char* w = p;
      const int keyword = s.index->matchWord(p, end, s.fold, &w);
      if (keyword != 0) {
        if (static_cast<unsigned>(keyword) - 1 >= kFirstNonTerminalNumber - 1) return 0;
        if (w != end && (s.flags[*w] & kByteGlue)) return 0;
        start = p;
        p = w;
        return keyword;
      }
      kind = kLeadRun;
    }
    if (kind != kLeadWordOnly) {
      const std::int32_t* const table = s.table;
      std::int32_t row = static_cast<std::int32_t>(lead & ~kLeadKind);
      ++q;
      // A state that a byte keeps is left as a run: its steps then wait on
      // the branch that predicts staying, not on each other's loads.
      while (q != end) {
        const std::int32_t next = table[row + *q];
        if (next < 0) break;
        ++q;
        if (next == row) {
          while (q != end && table[row + *q] == row) ++q;
          continue;
        }
        row = next;
      }
      const int token = s.tokenOf[static_cast<std::uint32_t>(row) / kRow];
      terminal = token & kTokenTerminal;
      glue = token >> kGlueShift;
    }
    if (kind != kLeadRun) {
      // A word is the keyword that the lookup knows when no match is
      // longer. A run that ended past the word without accepting is left
      // to the full path: its longest match may still outgrow the word.
      const unsigned char* w = p;
      int keyword = 0;
      if (s.index != nullptr) {
        keyword = s.index->matchWord(p, end, s.fold, &w);
      } else {
        w = p + 1;
        while (w != end && (s.flags[*w] & kByteWordChar)) ++w;
        if (w >= q && w - p <= kMaxNameLength)
          keyword = (*s.words)(
              std::string_view(reinterpret_cast<const char*>(p), static_cast<std::size_t>(w - p)));
      }
      if (keyword != 0 && w >= q) {
        if (static_cast<unsigned>(keyword) - 1 >= kFirstNonTerminalNumber - 1) return 0;
        terminal = keyword;
        glue = kGlueAlways;
        q = w;
      }
    }
    if (terminal == 0) return 0;
    // A token that ends inside a word is left to the full path, which
    // tells whether an error follows glued to it.
    if (glue != kGlueNever && q != end && (s.flags[*q] & kByteGlue) &&
        (glue == kGlueAlways || (s.flags[q[-1]] & kByteGlue)))
      return 0;
    start = p;
    p = q;
    return terminal;
  }
}

}  // namespace synlib

#endif
