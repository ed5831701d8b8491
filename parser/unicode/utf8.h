// UTF-8 as the scanner and the token patterns see it: decoding with the
// well-formedness rules of the Unicode standard, and sets of code points
// turned into automata over bytes.
//
// Well-formed UTF-8 is the shortest encoding of a code point up to
// U+10FFFF that is not a surrogate (U+D800 to U+DFFF): no overlong forms,
// no encoded surrogates, no stray or missing continuation bytes.
#ifndef SYNLIB_PARSER_UNICODE_UTF8_H
#define SYNLIB_PARSER_UNICODE_UTF8_H

#include <cstddef>
#include <string>
#include <vector>

#include "unicode.h"

namespace synlib {

constexpr char32_t kMaxCodePoint = 0x10FFFF;
constexpr char32_t kFirstSurrogate = 0xD800;
constexpr char32_t kLastSurrogate = 0xDFFF;

// The length (1 to 4) of the well-formed sequence at the start of the
// `size` bytes at `data`, its code point in `*codePoint`; 0 when the bytes
// there are not one (or `size` is 0).
std::size_t decodeUtf8(const unsigned char* data, std::size_t size, char32_t* codePoint);

// The length of the ill-formed bytes at `data` that one replacement
// character stands for (the maximal subpart of a sequence, at least one
// byte), when decodeUtf8 answers 0 there and `size` is not 0.
std::size_t illFormedLength(const unsigned char* data, std::size_t size);

// The offset of the first ill-formed byte among the `size` at `data`, or
// `size` when all are well-formed UTF-8.
std::size_t findIllFormedUtf8(const unsigned char* data, std::size_t size);

// Appends the UTF-8 encoding of `codePoint` (at most U+10FFFF).
void appendUtf8(std::string* out, char32_t codePoint);

// A set of code points as a deterministic, acyclic automaton over bytes
// that accepts the UTF-8 encoding of each code point of the set and
// nothing else. Node `root` is the start; an edge takes the bytes low to
// high to node `target`, or to the end of a whole character when
// `target` is kUtf8End. No two nodes accept the same byte strings
// (shared tails are shared nodes) and the edges of a node are sorted,
// disjoint, with adjacent ones to the same target joined: the automaton
// is minimal.
struct Utf8Edge {
  unsigned char low;
  unsigned char high;
  int target;
};
constexpr int kUtf8End = -1;

struct Utf8Automaton {
  std::vector<std::vector<Utf8Edge>> nodes;
  int root = 0;
};

// The automaton of the code points in `ranges` (sorted and disjoint);
// surrogates, which UTF-8 cannot encode, and anything past U+10FFFF are
// left out. An empty set gives a root without edges.
Utf8Automaton buildUtf8Automaton(const std::vector<CodePointRange>& ranges);

// The code points 0 to U+10FFFF that are not in `ranges` (sorted and
// disjoint), sorted and disjoint.
std::vector<CodePointRange> complementCodePoints(const std::vector<CodePointRange>& ranges);

// `ranges` sorted, with overlapping and adjacent ranges joined.
std::vector<CodePointRange> normalizeCodePoints(std::vector<CodePointRange> ranges);

}  // namespace synlib

#endif
