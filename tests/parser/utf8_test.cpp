// UTF-8 decoding against the standard's well-formedness table, and code
// point sets as byte automata, checked by enumerating every byte string
// that an automaton accepts.
#include "utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace synlib {
namespace {

std::string bytes(std::initializer_list<int> list) {
  std::string out;
  for (int b : list) out += static_cast<char>(b);
  return out;
}

const unsigned char* raw(const std::string& s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

TEST(Utf8Test, DecodesWellFormedAndRefusesIllFormedSequences) {
  struct Case {
    std::string text;
    std::size_t length;     // of the well-formed sequence, or 0
    char32_t codePoint;     // when well-formed
    std::size_t illFormed;  // the maximal subpart, when not
  } cases[] = {
      {bytes({0x41}), 1, 0x41, 0},
      {bytes({0x7F}), 1, 0x7F, 0},
      {bytes({0xC2, 0x80}), 2, 0x80, 0},
      {bytes({0xC3, 0xA9, 0xA9}), 2, 0xE9, 0},
      {bytes({0xDF, 0xBF}), 2, 0x7FF, 0},
      {bytes({0xE0, 0xA0, 0x80}), 3, 0x800, 0},
      {bytes({0xED, 0x9F, 0xBF}), 3, 0xD7FF, 0},
      {bytes({0xEE, 0x80, 0x80}), 3, 0xE000, 0},
      {bytes({0xEF, 0xBF, 0xBF}), 3, 0xFFFF, 0},
      {bytes({0xF0, 0x90, 0x80, 0x80}), 4, 0x10000, 0},
      {bytes({0xF4, 0x8F, 0xBF, 0xBF}), 4, 0x10FFFF, 0},
      {bytes({0x80}), 0, 0, 1},  // a stray continuation byte
      {bytes({0xBF, 0x41}), 0, 0, 1},
      {bytes({0xC0, 0x80}), 0, 0, 1},              // overlong NUL
      {bytes({0xC1, 0xBF}), 0, 0, 1},              // overlong U+007F
      {bytes({0xE0, 0x80, 0x80}), 0, 0, 1},        // overlong U+0000
      {bytes({0xE0, 0x9F, 0xBF}), 0, 0, 1},        // overlong U+07FF
      {bytes({0xF0, 0x8F, 0xBF, 0xBF}), 0, 0, 1},  // overlong U+FFFF
      {bytes({0xED, 0xA0, 0x80}), 0, 0, 1},        // the surrogate U+D800
      {bytes({0xED, 0xBF, 0xBF}), 0, 0, 1},        // the surrogate U+DFFF
      {bytes({0xF4, 0x90, 0x80, 0x80}), 0, 0, 1},  // U+110000
      {bytes({0xF5, 0x80, 0x80, 0x80}), 0, 0, 1},
      {bytes({0xFF}), 0, 0, 1},
      {bytes({0xC3}), 0, 0, 1},  // cut short
      {bytes({0xC3, 0x41}), 0, 0, 1},
      {bytes({0xE2, 0x82}), 0, 0, 2},
      {bytes({0xE2, 0x82, 0x41}), 0, 0, 2},
      {bytes({0xF0, 0x9F, 0x98}), 0, 0, 3},
      {bytes({0xF0, 0x9F, 0x98, 0x41}), 0, 0, 3},
  };
  for (const Case& c : cases) {
    char32_t codePoint = 0;
    const std::size_t length = decodeUtf8(raw(c.text), c.text.size(), &codePoint);
    EXPECT_EQ(length, c.length) << testing::PrintToString(c.text);
    if (c.length != 0) {
      EXPECT_EQ(codePoint, c.codePoint) << testing::PrintToString(c.text);
    } else {
      EXPECT_EQ(illFormedLength(raw(c.text), c.text.size()), c.illFormed)
          << testing::PrintToString(c.text);
    }
  }
}

TEST(Utf8Test, EveryScalarValueRoundTrips) {
  for (char32_t c = 0; c <= kMaxCodePoint; ++c) {
    std::string text;
    appendUtf8(&text, c);
    char32_t back = 0;
    const std::size_t length = decodeUtf8(raw(text), text.size(), &back);
    const bool surrogate = c >= kFirstSurrogate && c <= kLastSurrogate;
    ASSERT_EQ(length, surrogate ? 0 : text.size()) << std::hex << static_cast<unsigned>(c);
    if (!surrogate) {
      ASSERT_EQ(back, c);
    }
  }
}

TEST(Utf8Test, FindsTheFirstIllFormedByte) {
  EXPECT_EQ(findIllFormedUtf8(reinterpret_cast<const unsigned char*>("plain ascii"), 11), 11u);
  const std::string mixed = "caf\xC3\xA9 \xE2\x82\xAC" + bytes({0xC3, 0x28}) + "x";
  EXPECT_EQ(findIllFormedUtf8(raw(mixed), mixed.size()), 9u);
  const std::string cut = "ab\xF0\x9F\x98";
  EXPECT_EQ(findIllFormedUtf8(raw(cut), cut.size()), 2u);
}

TEST(Utf8Test, ComplementsAndNormalizesCodePointSets) {
  std::vector<CodePointRange> set =
      normalizeCodePoints({{0x61, 0x7A}, {0x30, 0x39}, {0x3A, 0x40}, {0x35, 0x36}});
  ASSERT_EQ(set.size(), 2u);
  EXPECT_EQ(set[0].first, 0x30u);
  EXPECT_EQ(set[0].last, 0x40u);
  EXPECT_EQ(set[1].first, 0x61u);
  std::vector<CodePointRange> rest = complementCodePoints(set);
  ASSERT_EQ(rest.size(), 3u);
  EXPECT_EQ(rest[0].first, 0u);
  EXPECT_EQ(rest[0].last, 0x2Fu);
  EXPECT_EQ(rest[1].first, 0x41u);
  EXPECT_EQ(rest[1].last, 0x60u);
  EXPECT_EQ(rest[2].first, 0x7Bu);
  EXPECT_EQ(rest[2].last, kMaxCodePoint);
  EXPECT_TRUE(complementCodePoints({{0, kMaxCodePoint}}).empty());
}

// Walks every path of the automaton: each accepted byte string must be one
// well-formed sequence of a code point in the set, and there must be one
// for each of the set's code points (surrogates are never in it).
void expectExactly(const std::vector<CodePointRange>& set) {
  const Utf8Automaton a = buildUtf8Automaton(set);
  std::vector<bool> in(kMaxCodePoint + 1, false);
  std::size_t expected = 0;
  for (const CodePointRange& r : set)
    for (char32_t c = r.first; c <= r.last && c <= kMaxCodePoint; ++c)
      if (c < kFirstSurrogate || c > kLastSurrogate) in[c] = true, ++expected;
  std::size_t accepted = 0;
  std::string path;
  auto walk = [&](auto& self, int node) -> void {
    const std::vector<Utf8Edge>& edges = a.nodes[static_cast<std::size_t>(node)];
    for (std::size_t i = 0; i < edges.size(); ++i) {
      const Utf8Edge& e = edges[i];
      ASSERT_LE(e.low, e.high);
      if (i > 0) {
        ASSERT_GT(e.low, edges[i - 1].high) << "edges overlap or are out of order";
      }
      for (int b = e.low; b <= e.high; ++b) {
        path += static_cast<char>(b);
        if (e.target == kUtf8End) {
          char32_t c = 0;
          ASSERT_EQ(
              decodeUtf8(reinterpret_cast<const unsigned char*>(path.data()), path.size(), &c),
              path.size())
              << testing::PrintToString(path);
          ASSERT_TRUE(in[c]) << std::hex << static_cast<unsigned>(c);
          ++accepted;
        } else {
          ASSERT_LT(path.size(), 4u);
          self(self, e.target);
        }
        path.pop_back();
      }
    }
  };
  walk(walk, a.root);
  EXPECT_EQ(accepted, expected);
}

TEST(Utf8Test, AutomatonAcceptsExactlyTheSet) {
  const std::vector<std::vector<CodePointRange>> sets = {
      {},
      {{0xE9, 0xE9}},
      {{0x41, 0x5A}, {0x61, 0x7A}},
      {{0x7F, 0x80}, {0x7FF, 0x800}, {0xFFFF, 0x10000}},
      {{0xD7FF, 0xE000}},    // across the surrogates
      {{0xD800, 0xDFFF}},    // surrogates only: nothing
      {{0, kMaxCodePoint}},  // every scalar value
      {{0x10, 0x10FFFF}},
      {{0x800, 0xFFFF}, {0x10400, 0x1044F}},
  };
  for (const auto& set : sets) expectExactly(set);
  for (const char* name : {"L", "Nd", "XID_Continue", "Cn"}) {
    const UnicodeProperty* p = findUnicodeProperty(name);
    ASSERT_NE(p, nullptr);
    expectExactly(std::vector<CodePointRange>(p->ranges, p->ranges + p->count));
  }
}

// Large classes stay small: shared tails of continuation bytes are one
// node, so a whole category needs a few hundred nodes, not thousands.
TEST(Utf8Test, SharesTheTailsOfLargeSets) {
  const Utf8Automaton any = buildUtf8Automaton({{0, kMaxCodePoint}});
  // The start, one node per number of continuation bytes still to come,
  // and the nodes after E0, ED, F0 and F4, whose second bytes are narrowed.
  EXPECT_EQ(any.nodes.size(), 8u);
  const UnicodeProperty* letters = findUnicodeProperty("L");
  ASSERT_NE(letters, nullptr);
  const Utf8Automaton l = buildUtf8Automaton(
      std::vector<CodePointRange>(letters->ranges, letters->ranges + letters->count));
  EXPECT_LT(l.nodes.size(), letters->count);
}

}  // namespace
}  // namespace synlib
