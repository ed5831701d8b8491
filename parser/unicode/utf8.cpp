/*
 * Decodes, checks and encodes UTF-8 and turns sets of code points into byte automata. leadRule
 * holds the well-formedness rules that decodeUtf8 and illFormedLength both apply, and
 * findIllFormedUtf8 runs decodeUtf8 over a whole buffer. For an automaton, buildUtf8Automaton
 * leaves out surrogates, has split cut each range into byte-range sequences, gathers these in a
 * trie and merges equal nodes from the leaves up. It needs sorted, disjoint ranges, which
 * normalizeCodePoints yields.
 */
#include "utf8.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <tuple>

namespace synlib {

namespace {

bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The bounds of the second byte after lead byte `lead`, which exclude
// overlong forms (after E0 and F0), surrogates (after ED) and code points
// past U+10FFFF (after F4); 0 for a byte that leads no sequence.
struct LeadRule {
  std::size_t length;
  unsigned char low;
  unsigned char high;
};

LeadRule leadRule(unsigned char lead) {
  if (lead < 0x80) return {1, 0, 0};
  // 80 to BF are continuation bytes, and C0 and C1 could only begin overlong forms of code points
  // below U+0080.
  if (lead < 0xC2) return {0, 0, 0};
  if (lead < 0xE0) return {2, 0x80, 0xBF};
  // E0 and ED have to be tested before the general three-byte case, which would give them too wide
  // bounds.
  if (lead == 0xE0) return {3, 0xA0, 0xBF};
  if (lead == 0xED) return {3, 0x80, 0x9F};
  if (lead < 0xF0) return {3, 0x80, 0xBF};
  if (lead == 0xF0) return {4, 0x90, 0xBF};
  if (lead < 0xF4) return {4, 0x80, 0xBF};
  if (lead == 0xF4) return {4, 0x80, 0x8F};
  return {0, 0, 0};
}

// One code point range that encodes as a sequence of byte ranges.
struct ByteRanges {
  std::size_t length;
  unsigned char low[4];
  unsigned char high[4];
};

std::size_t encode(char32_t c, unsigned char* out) {
  if (c < 0x80) {
    out[0] = static_cast<unsigned char>(c);
    return 1;
  }
  if (c < 0x800) {
    out[0] = static_cast<unsigned char>(0xC0 | (c >> 6));
    out[1] = static_cast<unsigned char>(0x80 | (c & 0x3F));
    return 2;
  }
  if (c < 0x10000) {
    out[0] = static_cast<unsigned char>(0xE0 | (c >> 12));
    out[1] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
    out[2] = static_cast<unsigned char>(0x80 | (c & 0x3F));
    return 3;
  }
  out[0] = static_cast<unsigned char>(0xF0 | (c >> 18));
  out[1] = static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F));
  out[2] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
  out[3] = static_cast<unsigned char>(0x80 | (c & 0x3F));
  return 4;
}

// Splits first..last (no surrogates in it) into ranges whose encodings
// are byte ranges position by position: first at the bounds of the
// encoding lengths, then wherever a range doesn't cover whole blocks of
// continuation bytes.
void split(char32_t first, char32_t last, std::vector<ByteRanges>* out) {
  if (first > last) return;
  for (char32_t bound : {char32_t{0x7F}, char32_t{0x7FF}, char32_t{0xFFFF}}) {
    if (first <= bound && bound < last) {
      split(first, bound, out);
      split(bound + 1, last, out);
      return;
    }
  }
  unsigned char low[4];
  unsigned char high[4];
  const std::size_t length = encode(first, low);
  encode(last, high);
  // Example: E9..142 spans several blocks of 64, so E9..FF is cut off at the front, then 140..142
  // at the back. The results are C3 A9..BF, C4 80..BF and C5 80..82. Without the cuts, the bounds
  // C3 A9 and C5 82 would give the last byte the inverted range A9..82.
  for (std::size_t i = 1; i < length; ++i) {
    const char32_t block = (char32_t{1} << (6 * i)) - 1;  // the bits of i continuation bytes
    if ((first & ~block) == (last & ~block)) continue;
    if ((first & block) != 0) {
      split(first, first | block, out);
      split((first | block) + 1, last, out);
      return;
    }
    if ((last & block) != block) {
      split(first, (last & ~block) - 1, out);
      split(last & ~block, last, out);
      return;
    }
  }
  ByteRanges r{length, {}, {}};
  std::copy(low, low + length, r.low);
  std::copy(high, high + length, r.high);
  out->push_back(r);
}

}  // namespace

std::size_t decodeUtf8(const unsigned char* data, std::size_t size, char32_t* codePoint) {
  if (size == 0) return 0;
  const unsigned char lead = data[0];
  const LeadRule rule = leadRule(lead);
  // A sequence cut short by the end of the data fails here, before a byte past size is read.
  if (rule.length == 0 || rule.length > size) return 0;
  if (rule.length == 1) {
    *codePoint = lead;
    return 1;
  }
  if (data[1] < rule.low || data[1] > rule.high) return 0;
  // Keeps the payload bits of the lead byte: the mask is 1F, 0F or 07 for a length of 2, 3 or 4.
  char32_t c = lead & (0x7F >> rule.length);
  for (std::size_t i = 1; i < rule.length; ++i) {
    if (!isContinuation(data[i])) return 0;
    c = (c << 6) | (data[i] & 0x3F);
  }
  *codePoint = c;
  return rule.length;
}

std::size_t illFormedLength(const unsigned char* data, std::size_t size) {
  const LeadRule rule = leadRule(data[0]);
  if (rule.length < 2 || size < 2 || data[1] < rule.low || data[1] > rule.high) return 1;
  // The second byte has passed its bounds, so it counts. E2 82 41 gives 2, as 41 continues
  // nothing, while E0 80 has already given 1 because 80 is below A0.
  std::size_t n = 2;
  while (n < rule.length && n < size && isContinuation(data[n])) ++n;
  return n;
}

std::size_t findIllFormedUtf8(const unsigned char* data, std::size_t size) {
  constexpr std::uint64_t kHighs = 0x8080808080808080u;
  std::size_t at = 0;
  while (at < size) {
    // Eight ASCII bytes a step.
    std::uint64_t eight;
    while (at + sizeof eight <= size) {
      std::memcpy(&eight, data + at, sizeof eight);
      // A set high bit means a byte that isn't ASCII. The steps below then go on singly up to it
      // and decode it.
      if (eight & kHighs) break;
      at += sizeof eight;
    }
    if (at >= size) break;
    if (data[at] < 0x80) {
      ++at;
      continue;
    }
    char32_t c;
    const std::size_t n = decodeUtf8(data + at, size - at, &c);
    if (n == 0) return at;
    at += n;
  }
  return size;
}

void appendUtf8(std::string* out, char32_t codePoint) {
  unsigned char bytes[4];
  const std::size_t n = encode(codePoint, bytes);
  out->append(reinterpret_cast<const char*>(bytes), n);
}

std::vector<CodePointRange> normalizeCodePoints(std::vector<CodePointRange> ranges) {
  std::sort(ranges.begin(), ranges.end(),
            [](const CodePointRange& l, const CodePointRange& r) { return l.first < r.first; });
  std::vector<CodePointRange> out;
  for (const CodePointRange& r : ranges) {
    // Sorted by first, a range can only touch the last one put out. The maximum matters when it
    // lies inside that one: 10..20, 12..15, 21..30 becomes 10..30.
    if (!out.empty() && r.first <= out.back().last + 1)
      out.back().last = std::max(out.back().last, r.last);
    else
      out.push_back(r);
  }
  return out;
}

std::vector<CodePointRange> complementCodePoints(const std::vector<CodePointRange>& ranges) {
  std::vector<CodePointRange> out;
  char32_t next = 0;
  for (const CodePointRange& r : ranges) {
    if (r.first > kMaxCodePoint) break;
    if (r.first > next) out.push_back({next, r.first - 1});
    next = r.last + 1;
    // Nothing is left above this range. Going on would append a last range that starts past
    // kMaxCodePoint.
    if (r.last >= kMaxCodePoint) return out;
  }
  out.push_back({next, kMaxCodePoint});
  return out;
}

Utf8Automaton buildUtf8Automaton(const std::vector<CodePointRange>& ranges) {
  // A trie of the byte-range sequences, in code point order: sequences
  // that share a prefix share the trie's nodes of it.
  std::vector<ByteRanges> sequences;
  for (const CodePointRange& r : ranges) {
    const char32_t last = std::min(r.last, kMaxCodePoint);
    if (r.first > last) continue;
    if (r.first < kFirstSurrogate && last >= kFirstSurrogate) {
      split(r.first, kFirstSurrogate - 1, &sequences);
      if (last > kLastSurrogate) split(kLastSurrogate + 1, last, &sequences);
    } else if (r.first >= kFirstSurrogate && r.first <= kLastSurrogate) {
      if (last > kLastSurrogate) split(kLastSurrogate + 1, last, &sequences);
    } else {
      split(r.first, last, &sequences);
    }
  }
  std::vector<std::vector<Utf8Edge>> trie(1);
  for (const ByteRanges& s : sequences) {
    int node = 0;
    for (std::size_t i = 0; i < s.length; ++i) {
      const bool last = i + 1 == s.length;
      std::vector<Utf8Edge>& edges = trie[static_cast<std::size_t>(node)];
      auto same = std::find_if(edges.begin(), edges.end(), [&](const Utf8Edge& e) {
        // An edge is shared only if its bounds are equal and both or neither end a character. As
        // the input ranges are disjoint, edges of a node that aren't equal don't overlap, which
        // keeps the automaton deterministic.
        return e.low == s.low[i] && e.high == s.high[i] && (e.target == kUtf8End) == last;
      });
      if (same != edges.end()) {
        node = same->target;
        continue;
      }
      int target = kUtf8End;
      if (!last) {
        target = static_cast<int>(trie.size());
        trie.emplace_back();
      }
      // The node is looked up again because emplace_back may have moved the trie's storage,
      // leaving the reference edges dangling.
      trie[static_cast<std::size_t>(node)].push_back({s.low[i], s.high[i], target});
      node = target;
    }
  }
  // Merged bottom-up: a node is the same as any other with the same edges
  // to the same (merged) targets.
  Utf8Automaton out;
  std::map<std::vector<std::tuple<int, int, int>>, int> known;
  // -2 marks a node not merged yet; it can't be -1, which is kUtf8End.
  std::vector<int> merged(trie.size(), -2);
  auto merge = [&](auto& self, int node) -> int {
    int& done = merged[static_cast<std::size_t>(node)];
    if (done != -2) return done;
    std::vector<Utf8Edge> edges = trie[static_cast<std::size_t>(node)];
    // Targets are merged first, so equal subtrees already have the same number when the edges are
    // compared.
    for (Utf8Edge& e : edges)
      if (e.target != kUtf8End) e.target = self(self, e.target);
    std::sort(edges.begin(), edges.end(),
              [](const Utf8Edge& l, const Utf8Edge& r) { return l.low < r.low; });
    std::vector<Utf8Edge> joined;
    for (const Utf8Edge& e : edges) {
      // Merging can make neighbours alike: for 81..BF and C1..FF, the lead bytes C2 and C3 both go
      // to a node taking 81..BF, so they become one edge C2..C3.
      if (!joined.empty() && joined.back().target == e.target && joined.back().high + 1 == e.low)
        joined.back().high = e.high;
      else
        joined.push_back(e);
    }
    std::vector<std::tuple<int, int, int>> key;
    for (const Utf8Edge& e : joined) key.emplace_back(e.low, e.high, e.target);
    // The proposed number is the next free index. If the edges are known, emplace keeps the old
    // entry and its number is returned instead, so no duplicate node is stored.
    auto found = known.emplace(std::move(key), static_cast<int>(out.nodes.size()));
    if (found.second) out.nodes.push_back(std::move(joined));
    return done = found.first->second;
  };
  // Nodes are numbered after their targets, so the root's number must come from merge and can't be
  // taken as 0.
  out.root = merge(merge, 0);
  return out;
}

}  // namespace synlib
