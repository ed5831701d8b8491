// Token patterns, the scanner and the FILE.tokens format.
#include "scanner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "digest.h"
#include "grammar.h"
#include "keyword_index.h"
#include "pattern.h"
#include "unicode/unicode.h"
#include "unicode/utf8.h"

namespace synlib {
namespace {

// The length of the longest prefix of `text` that `pattern` matches, or -1.
int longest(const std::string& pattern, const std::string& text,
            PatternEncoding encoding = PatternEncoding::kUtf8) {
  // Failures are reported with EXPECT rather than ASSERT because ASSERT returns without a value
  // and so can't stand in a function that returns int. A refused pattern therefore fails the test
  // here and the run still goes on to a length, so callers must not pass patterns they expect to
  // be refused.
  Automaton a(encoding);
  std::string error;
  std::size_t offset = 0;
  EXPECT_TRUE(a.addPattern(pattern, &error, &offset)) << pattern << ": " << error;
  EXPECT_TRUE(a.build(&error)) << error;
  // The last accepting position is kept while the automaton reads on, since a longer match may
  // still come. For the number pattern on "1.5e-3;" the state accepts after 1, 3 and 6 bytes but
  // not after 2, 4 or 5, and the ';' ends the walk with 6. The start state is not looked at, so an
  // empty match would count as none.
  int best = -1;
  int state = a.start();
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The cast matters where char is signed: a byte such as 0xC3 would otherwise reach step as a
    // negative number.
    state = a.step(state, static_cast<unsigned char>(text[i]));
    if (state < 0) break;
    if (a.accepting(state) >= 0) best = static_cast<int>(i) + 1;
  }
  return best;
}

// Each text runs on past the expected match, or differs from the pattern, so that the length shows
// where matching stops. "[]a]+" has a ']' that is an ordinary member because it comes first in the
// class, and ".+" gives 2 on "ab\ncd" because '.' leaves out the newline.
TEST(Pattern, MatchesTheLongestPrefix) {
  struct Case {
    const char* pattern;
    const char* text;
    int length;
  };
  const Case cases[] = {
      {"abc", "abcd", 3},
      {"a|ab", "abx", 2},
      {"(ab)*c", "ababcx", 5},
      {"a+", "aaab", 3},
      {"a?b", "b", 1},
      {"[a-c]+", "abcd", 3},
      {"[^a-c]+", "xyza", 3},
      {"[]a]+", "]a]b", 3},
      {"[a\\-z]+", "a-zb", 3},
      {"\\d+\\.\\d+", "3.14x", 4},
      {"\\w+", "ab_9-", 4},
      {"\\s+", " \t\nx", 3},
      {"\\x41\\x42", "AB", 2},
      {"\\/\\*", "/*", 2},
      {".+", "ab\ncd", 2},
      {"0x[0-9a-f]+", "0x1fg", 4},
      {"[0-9]+(\\.[0-9]+)?([eE][+\\-]?[0-9]+)?", "1.5e-3;", 6},
      {"abc", "abd", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(longest(c.pattern, c.text), c.length) << c.pattern;
}

// Characters are code points in UTF-8, whole well-formed sequences; in the
// byte encoding they are bytes, as before.
TEST(Pattern, MatchesWholeUtf8Sequences) {
  // The same pattern and text are measured in both encodings. In UTF-8 "\xC3" in a pattern names
  // the code point U+00C3, whose encoding is C3 83, so the class of C3 and A9 finds nothing in the
  // bytes C3 A9 and gives -1. In the byte encoding the same class takes all four bytes.
  struct Case {
    const char* pattern;
    std::string text;
    int utf8;   // the longest match in UTF-8
    int bytes;  // and in the byte encoding (kRefused: beyond a byte there)
  };
  // This has to differ from -1, which is a real result of longest and means that the pattern
  // compiled but nothing matched.
  constexpr int kRefused = -2;
  const Case cases[] = {
      {"[\\xC3\\xA9]+", "\xC3\xA9\xA9\xC3", -1, 4},
      {"[é]+", "\xC3\xA9\xA9\xC3", 2, 4},
      {"[é]+", "ééx", 4, 4},
      {"é+", "ééx", 4, 2},  // the repetition takes the whole character
      {".", "é", 2, 1},
      {".+",
       "aé\xFF"
       "b",
       3, 5},
      {"[^\"]+", "a\xC0\xAF", 1, 3},          // an overlong '/'
      {"[^\"]+", "a\xED\xA0\x80", 1, 4},      // the surrogate U+D800
      {"[^\"]+", "a\xF4\x90\x80\x80", 1, 5},  // past U+10FFFF
      {"[^\"]+", "a\xE2\x82", 1, 3},          // cut short
      {"[^\"]+", "€𝄞\"", 7, 7},
      {"\\W+", "é!a", 3, 3},
      {"[α-ω]+", "αβγa", 6, 6},  // in bytes: CE, B1 to CF, 89
      {"\\xE9", "é", 2, -1},
      {"\\xE9", "\xE9", -1, 1},
      {"\\x{1D11E}", "𝄞", 4, kRefused},
      {"[\\x{4E00}-\\x{9FFF}]+", "中文a", 6, kRefused},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(longest(c.pattern, c.text), c.utf8) << c.pattern << " on " << quote(c.text);
    if (c.bytes != kRefused) {
      EXPECT_EQ(longest(c.pattern, c.text, PatternEncoding::kBytes), c.bytes)
          << c.pattern << " on " << quote(c.text) << " (bytes)";
    }
  }
}

// Lengths count bytes, not characters: "Grüße" is five letters but seven bytes, because ü and ß
// take two each. The digit in "Grüße1" then stops \p{L}.
TEST(Pattern, MatchesUnicodeProperties) {
  struct Case {
    const char* pattern;
    const char* text;
    int length;
  };
  const Case cases[] = {
      {"\\p{L}+", "Grüße1", 7},
      {"\\pL+", "Grüße1", 7},
      {"\\p{Lu}", "É", 2},
      {"\\p{Lu}", "é", -1},
      {"\\p{Uppercase_Letter}", "Σ", 2},
      {"\\P{L}+", "12é", 2},
      {"\\p{Nd}+", "٣4x", 3},
      {"[\\p{L}\\p{Nd}_]+", "x_٣y!", 5},
      {"[^\\p{L}]+", "1 é", 2},
      {"\\p{XID_Start}\\p{XID_Continue}*", "naïve_2x!", 9},
      {"\\p{XID_Start}\\p{XID_Continue}*", "2x", -1},
      {"\\p{XID_Start}\\p{XID_Continue}*", "東京都 ", 9},
  };
  for (const Case& c : cases) EXPECT_EQ(longest(c.pattern, c.text), c.length) << c.pattern;
}

// Every code point against the database: the pattern of a property, of a
// negated class and of `.` matches its UTF-8 whole exactly when the
// character is in the set.
TEST(Pattern, ClassesMatchEveryCodePointOfTheirSet) {
  // The lambdas in the table below dereference this pointer, so a missing property has to end the
  // test before any of them runs.
  const UnicodeProperty* letters = findUnicodeProperty("L");
  ASSERT_NE(letters, nullptr);
  struct Case {
    const char* pattern;
    std::function<bool(char32_t)> has;
  } cases[] = {
      {"\\p{L}", [&](char32_t c) { return hasUnicodeProperty(*letters, c); }},
      {"\\P{L}", [&](char32_t c) { return !hasUnicodeProperty(*letters, c); }},
      {"[^\"]", [](char32_t c) { return c != '"'; }},
      {".", [](char32_t c) { return c != '\n'; }},
  };
  for (const Case& c : cases) {
    Automaton a;
    std::string error;
    std::size_t offset = 0;
    ASSERT_TRUE(a.addPattern(c.pattern, &error, &offset)) << error;
    ASSERT_TRUE(a.build(&error)) << error;
    std::size_t wrong = 0;
    for (char32_t cp = 0; cp <= kMaxCodePoint; ++cp) {
      // Surrogates have no well-formed UTF-8 encoding, so there is no text to try for them.
      if (cp >= kFirstSurrogate && cp <= kLastSurrogate) continue;
      std::string text;
      appendUtf8(&text, cp);
      // The whole encoding is fed in and only the state after its last byte counts, so a pattern
      // that accepted just the first bytes of a character would be a mismatch. Once the state is
      // negative the remaining bytes are not stepped, because a dead state is no valid input to
      // step.
      int state = a.start();
      for (char byte : text)
        if (state >= 0) state = a.step(state, static_cast<unsigned char>(byte));
      const bool matched = state >= 0 && a.accepting(state) >= 0;
      // The order of the two conditions is what counts the errors: wrong goes up only on a
      // mismatch, and on every one, while just the first three are printed. A broken class could
      // otherwise print over a million lines.
      if (matched != c.has(cp) && wrong++ < 3)
        ADD_FAILURE() << c.pattern << " on U+" << std::hex << static_cast<unsigned>(cp);
    }
    EXPECT_EQ(wrong, 0u) << c.pattern;
  }
}

// Large classes stay within the automaton's limits: an identifier of any
// script beside a language's usual tokens.
TEST(Pattern, KeepsUnicodeClassesWithinTheLimits) {
  Automaton a;
  std::string error;
  std::size_t offset = 0;
  // Literals and patterns are numbered together in the order they are added. These four take 0 to
  // 3, so the identifier pattern added next is number 4, the one whose sample is checked at the
  // end.
  for (const char* literal : {"(", ")", ":=", "<="}) ASSERT_TRUE(a.addLiteral(literal, &error));
  for (const char* pattern : {"[\\p{XID_Start}_]\\p{XID_Continue}*", "\\p{Nd}+",
                              "\"([^\"\\\\]|\\\\.)*\"", "\\p{L}(\\p{L}|\\p{M})*'", "\\P{L}\\P{N}"})
    ASSERT_TRUE(a.addPattern(pattern, &error, &offset)) << pattern << ": " << error;
  ASSERT_TRUE(a.build(&error)) << error;
  EXPECT_LT(a.states(), kMaxDfaStates);
  EXPECT_EQ(a.sample(4), "a");
}

// The offset is a byte position in the pattern, often just behind the part that was read: "[z-a]"
// gives 4, after the 'a' that closes the bad range, and "\p{Foo}" gives 7, its full length. Faults
// of the pattern as a whole, such as matching the empty text, give 0.
TEST(Pattern, RefusesMalformedAndEmptyPatterns) {
  struct Case {
    const char* pattern;
    const char* error;
    std::size_t offset;
  };
  const Case cases[] = {
      {"a(", "missing ')'", 2},
      {"a)", "unbalanced ')'", 1},
      {"*a", "nothing to repeat", 0},
      {"[a-", "missing ']'", 3},
      {"[z-a]", "range out of order", 4},
      {"a\\", "pattern ends with a backslash", 2},
      {"\\q", "unknown escape", 2},
      {"\\x4", "\\x needs two hexadecimal digits", 2},
      {"a*", "pattern matches the empty text", 0},
      {"(a|)", "pattern matches the empty text", 0},
      {"", "empty pattern", 0},
      {"\\p{Foo}", "unknown Unicode property 'Foo'", 7},
      {"\\p{L", "missing '}' after \\p{", 2},
      {"\\p", "\\p needs a property name: \\p{L}, \\p{XID_Start}", 2},
      {"\\p{Cs}", "empty class", 6},
      {"[^\\x00-\\x{10FFFF}]", "empty class", 18},
      {"\\x{110000}", "code point beyond U+10FFFF", 2},
      {"\\x{D800}", "a surrogate is not a character", 2},
      {"\\x{}", "\\x{...} needs one to six hexadecimal digits", 2},
      {"a\xFF", "pattern is not well-formed UTF-8", 1},
      {"[\xC3]", "pattern is not well-formed UTF-8", 1},
  };
  for (const Case& c : cases) {
    Automaton a;
    std::string error;
    // A start value that no case expects: where 0 is the right offset, it proves that addPattern
    // wrote it.
    std::size_t offset = 99;
    EXPECT_FALSE(a.addPattern(c.pattern, &error, &offset)) << c.pattern;
    EXPECT_EQ(error, c.error) << c.pattern;
    EXPECT_EQ(offset, c.offset) << c.pattern;
  }
  // In the byte encoding there are no properties, and no bytes past FF.
  Automaton bytes(PatternEncoding::kBytes);
  std::string error;
  std::size_t offset = 0;
  EXPECT_FALSE(bytes.addPattern("\\p{L}", &error, &offset));
  EXPECT_EQ(error, "\\p and \\P need UTF-8 (the grammar scans bytes)");
  EXPECT_FALSE(bytes.addPattern("\\x{100}", &error, &offset));
  EXPECT_EQ(error, "\\x{...} beyond a byte");
  EXPECT_TRUE(bytes.addLiteral("\xFF", &error));
  // Without an argument the automaton works in UTF-8, so the literal byte FF that the byte
  // encoding has just taken is refused here.
  Automaton utf8;
  EXPECT_FALSE(utf8.addLiteral("\xFF", &error));
  EXPECT_EQ(error, "literal is not well-formed UTF-8");
}

// Three separate limits are tried: nesting depth and pattern size, both refused by addPattern, and
// the number of deterministic states, which only build can find out.
TEST(Pattern, KeepsCompilationBounded) {
  Automaton nested;
  std::string error;
  std::size_t offset = 0;
  EXPECT_FALSE(
      nested.addPattern(std::string(200, '(') + "a" + std::string(200, ')'), &error, &offset));
  EXPECT_EQ(error, "pattern nested too deeply");
  Automaton large;
  EXPECT_FALSE(large.addPattern(std::string(20000, 'a'), &error, &offset));
  EXPECT_EQ(error, "pattern too large");
  // (a|b)*a(a|b)(a|b)... needs 2^n deterministic states.
  Automaton blowup;
  std::string pattern = "(a|b)*a";
  // The automaton has to remember which of the last 15 characters were an 'a': the fixed 'a' and
  // the 14 that may follow it. That takes 2^15 = 32768 states from a pattern of under a hundred
  // characters, so addPattern accepts it and build must give up.
  for (int i = 0; i < 14; ++i) pattern += "(a|b)";
  ASSERT_TRUE(blowup.addPattern(pattern, &error, &offset)) << error;
  EXPECT_FALSE(blowup.build(&error));
  EXPECT_NE(error.find("too complex"), std::string::npos);
}

// The samples are numbered in the order of adding, the literal first. The identifier class also
// holds 'A', which has a lower byte value, and yet "a" is expected, so a sample is not simply the
// lowest byte that fits.
TEST(Pattern, GivesShortReadableSamples) {
  Automaton a;
  std::string error;
  std::size_t offset = 0;
  ASSERT_TRUE(a.addLiteral("if", &error));
  ASSERT_TRUE(a.addPattern("[A-Za-z_][A-Za-z0-9_]*", &error, &offset));
  ASSERT_TRUE(a.addPattern("[0-9]+", &error, &offset));
  ASSERT_TRUE(a.build(&error));
  EXPECT_EQ(a.sample(0), "if");
  EXPECT_EQ(a.sample(1), "a");
  EXPECT_EQ(a.sample(2), "0");
}

// Terminal numbers start at 3 because 1 is the end token's, as the "1:" at the end of each
// expected scan shows. Numbers 3 to 9 are taken here, so a test that adds a token to this spec
// uses 10.
ScannerSpec exampleSpec() {
  ScannerSpec spec;
  spec.lineComments = {"//"};
  spec.blockComments = {{"/*", "*/"}};
  spec.literals = {{4, "+"}, {5, "++"}, {6, "("}, {7, "<="}};
  spec.patterns = {{3, "ident", "[A-Za-z_][A-Za-z0-9_]*"},
                   {8, "num", "[0-9]+"},
                   {9, "float", "[0-9]+\\.[0-9]+"}};
  return spec;
}

std::string scanText(const Scanner& scanner, const std::string& input, Diagnostics& d,
                     const KeywordLookup& keywords = {}) {
  std::string out;
  for (const Token& t : scanner.scan(input, keywords, d))
    out += std::to_string(t.terminal) + ":" + input.substr(t.offset, t.length) + "@" +
           std::to_string(t.where.line) + "." + std::to_string(t.where.column) + " ";
  return out;
}

TEST(Scanner, TakesTheLongestMatchAndSkipsCommentsAndBlanks) {
  Scanner scanner;
  std::string error;
  ASSERT_TRUE(scanner.compile(exampleSpec(), &error)) << error;
  Diagnostics d("in");
  EXPECT_EQ(scanText(scanner, "a++ +( 12 3.5 // note\n/* x\n */ <=b1", d),
            "3:a@1.1 5:++@1.2 4:+@1.5 6:(@1.6 8:12@1.8 9:3.5@1.11 7:<=@3.5 3:b1@3.7 1:@3.9 ");
  EXPECT_FALSE(d.hasErrors());
}

TEST(Scanner, TurnsKnownWordsIntoKeywords) {
  Scanner scanner;
  std::string error;
  ASSERT_TRUE(scanner.compile(exampleSpec(), &error));
  Diagnostics d("in");
  KeywordLookup keywords = [](std::string_view word) { return word == "if" ? 20 : 0; };
  // Keywords are whole words: "iffy" stays an identifier.
  EXPECT_EQ(scanText(scanner, "if iffy if1 if", d, keywords),
            "20:if@1.1 3:iffy@1.4 3:if1@1.9 20:if@1.13 1:@1.15 ");
  // Without an identifier class, an unknown word is an error.
  ScannerSpec bare;
  bare.literals = {{4, "+"}};
  Scanner noIdentifiers;
  ASSERT_TRUE(noIdentifiers.compile(bare, &error));
  Diagnostics d2("in");
  EXPECT_EQ(scanText(noIdentifiers, "if+ifx", d2, keywords), "20:if@1.1 4:+@1.3 0:ifx@1.4 1:@1.7 ");
  ASSERT_EQ(d2.all().size(), 1u);
  EXPECT_EQ(d2.format(d2.all()[0]), "in:1:4: unknown word \"ifx\"");
}

TEST(Scanner, ReportsAndSkipsWhatItCantScan) {
  Scanner scanner;
  std::string error;
  ASSERT_TRUE(scanner.compile(exampleSpec(), &error));
  Diagnostics d("in");
  // Each error is one token of no terminal, which the parse repairs.
  EXPECT_EQ(scanText(scanner, "a $$ b\n\xC3\xA9 /* open", d),
            "3:a@1.1 0:$$@1.3 3:b@1.6 0:\xC3\xA9@2.1 1:@2.10 ");
  ASSERT_EQ(d.all().size(), 3u);
  EXPECT_EQ(d.format(d.all()[0]), "in:1:3: unexpected characters \"$$\"");
  EXPECT_EQ(d.format(d.all()[1]), "in:2:1: unexpected character \"\xC3\xA9\"");
  EXPECT_EQ(d.format(d.all()[2]), "in:2:3: unterminated comment");
}

// The pieces of an error that touch are one token and one message; a
// token joins the error glued after it where the automaton ran on into the
// error or where it ends inside a word, and a word glued behind an error
// joins it. Tokens that touch without an error stay apart.
TEST(Scanner, JoinsAnErrorAndWhatIsGluedToIt) {
  Scanner scanner;
  std::string error;
  ASSERT_TRUE(scanner.compile(exampleSpec(), &error));
  KeywordLookup keywords = [](std::string_view word) { return word == "if" ? 20 : 0; };
  const struct {
    const char* input;
    const char* tokens;
    const char* messages;
  } cases[] = {
      {"a $$b", "3:a@1.1 0:$$@1.3 3:b@1.5 1:@1.6 ", "in:1:3: unexpected characters \"$$\"\n"},
      {"3.x", "8:3.@1.1 3:x@1.3 1:@1.4 ", "in:1:1: malformed num \"3.\"\n"},
      {"1\u00E92 b", "8:1\u00E92@1.1 3:b@1.5 1:@1.6 ", "in:1:1: malformed num \"1\u00E92\"\n"},
      {"x \xFF\xFEy z", "3:x@1.1 0:\xFF\xFEy@1.3 3:z@1.7 1:@1.8 ",
       "in:1:3: invalid UTF-8 \"\\xFF\\xFE\" at byte 2\n"},
      {"if\xC3\xA9 ++$", "0:if\xC3\xA9@1.1 5:++@1.5 0:$@1.7 1:@1.8 ",
       "in:1:1: unknown word \"if\xC3\xA9\"\nin:1:7: unexpected character \"$\"\n"},
      {"12ab+(3", "8:12@1.1 3:ab@1.3 4:+@1.5 6:(@1.6 8:3@1.7 1:@1.8 ", ""},
  };
  for (const auto& c : cases) {
    Diagnostics d("in");
    EXPECT_EQ(scanText(scanner, c.input, d, keywords), c.tokens) << quote(c.input);
    std::string messages;
    for (const Diagnostic& m : d.all()) messages += d.format(m) + "\n";
    EXPECT_EQ(messages, c.messages) << quote(c.input);
  }
}

// A byte order mark at the start is no character: the scan and the
// columns begin after it. A quoted token that no pattern matches whole is
// one message and still its pattern's token, and the scan resumes after
// its closing quote rather than inside it.
TEST(Scanner, SkipsAByteOrderMarkAndResumesAfterABrokenString) {
  ScannerSpec spec = exampleSpec();
  // The pattern knows only the escapes \n and \", so the \q in the input breaks the first string,
  // and the second lacks its closing quote. The mark takes up no column: 'a' is at 1 and 'b',
  // after the eight characters of the broken string and a blank on each side, at 12.
  spec.patterns.push_back({10, "string", "\"([^\"\\\\\n]|\\\\[n\"])*\""});
  Scanner scanner;
  std::string error;
  ASSERT_TRUE(scanner.compile(spec, &error)) << error;
  Diagnostics d("in");
  EXPECT_EQ(scanText(scanner,
                     "\xEF\xBB\xBF"
                     "a \"x\\qy z\" b \"open",
                     d),
            "3:a@1.1 10:\"x\\qy z\"@1.3 3:b@1.12 10:\"open@1.14 1:@1.19 ");
  ASSERT_EQ(d.all().size(), 2u);
  EXPECT_EQ(d.format(d.all()[0]), "in:1:3: malformed string \"\\\"x\\\\qy z\\\"\"");
  EXPECT_EQ(d.format(d.all()[1]), "in:1:14: malformed string \"\\\"open\"");
}

// Messages show a piece of the input as valid UTF-8: printable characters
// as they are, control characters and ill-formed bytes as escapes, and an
// excerpt cut before a character rather than inside it.
TEST(Quote, KeepsValidUtf8AndEscapesTheRest) {
  const std::pair<std::string, std::string> cases[] = {
      {"a\xC3\xA9\xE2\x82\xAC", "\"a\xC3\xA9\xE2\x82\xAC\""},  // é and the euro sign
      {"\xFF\xFE", "\"\\xFF\\xFE\""},                          // never UTF-8
      {"\xC3", "\"\\xC3\""},                                   // a sequence cut short
      {"\xC0\xAF", "\"\\xC0\\xAF\""},                          // an overlong form
      {"\xED\xA0\x80", "\"\\xED\\xA0\\x80\""},                 // an encoded surrogate
      {"\xC2\x85\x7F\x01", "\"\\xC2\\x85\\x7F\\x01\""},        // C1, DEL, C0 controls
      {"\t\"\\", "\"\\t\\\"\\\\\""},
  };
  for (const auto& [text, shown] : cases) EXPECT_EQ(quote(text), shown) << text;
  // The text is built so that a cut after 30 bytes would fall between the two bytes of é. The
  // excerpt has to step back to the 29 letters before it.
  const std::string long_text = std::string(29, 'x') + "\xC3\xA9" + "tail";
  EXPECT_EQ(quoteExcerpt(long_text), "\"" + std::string(29, 'x') + "\"...");
}

// Input that is not well-formed UTF-8 is an error at its byte offset,
// wherever it stands: between tokens, inside what would be a token, in a
// comment. The byte encoding takes the same bytes as they come.
TEST(Scanner, ReportsIllFormedUtf8WithItsOffset) {
  ScannerSpec spec;
  spec.lineComments = {"#"};
  spec.patterns = {{3, "text", "\"[^\"]*\""}, {4, "name", "[a-z]+"}};
  const std::string input = "ab \"x\xFFy\" \xC0\xAF\xED\xA0\x80 # \xE9t\xE9\n\"\xC3\xA9\"";
  Scanner scanner;
  std::string error;
  ASSERT_TRUE(scanner.compile(spec, &error)) << error;
  Diagnostics d("in");
  // The string that holds one is still the string's token.
  EXPECT_EQ(scanText(scanner, input, d),
            "4:ab@1.1 3:\"x\xFFy\"@1.4 0:\xC0\xAF\xED\xA0\x80@1.10 3:\"\xC3\xA9\"@2.1 1:@2.4 ");
  std::vector<std::string> messages;
  for (const Diagnostic& m : d.all()) messages.push_back(d.format(m));
  const std::vector<std::string> expected = {
      "in:1:6: invalid UTF-8 \"\\xFF\" at byte 5",
      "in:1:10: invalid UTF-8 \"\\xC0\\xAF\\xED\\xA0\\x80\" at byte 9",
      // (A stray continuation byte adds no column, as in well-formed text.)
      "in:1:15: invalid UTF-8 \"\\xE9\" at byte 17", "in:1:17: invalid UTF-8 \"\\xE9\" at byte 19"};
  EXPECT_EQ(messages, expected);
  ASSERT_FALSE(d.all().empty());
  EXPECT_EQ(d.all()[0].kind, MessageKind::kLexical);
  EXPECT_EQ(d.all()[0].begin, 5u);
  EXPECT_EQ(d.all()[0].end, 6u);

  spec.encoding = PatternEncoding::kBytes;
  Scanner bytes;
  ASSERT_TRUE(bytes.compile(spec, &error)) << error;
  Diagnostics b("in");
  EXPECT_EQ(scanText(bytes, input, b),
            "4:ab@1.1 3:\"x\xFFy\"@1.4 0:\xC0\xAF\xED\xA0\x80@1.10 3:\"\xC3\xA9\"@2.1 1:@2.4 ");
  ASSERT_EQ(b.all().size(), 1u);
  // (The message shows the ill-formed bytes as escapes: it stays valid UTF-8.)
  EXPECT_EQ(b.format(b.all()[0]), "in:1:10: unexpected characters \"\\xC0\\xAF\\xED\\xA0\\x80\"");
}

// Case-insensitive keywords: the word is folded before the lookup, so the
// table answers for every spelling; the token keeps the text as written.
TEST(Scanner, FoldsWordsForCaseInsensitiveKeywords) {
  ScannerSpec spec = exampleSpec();
  spec.caseInsensitiveKeywords = true;
  Scanner scanner;
  std::string error;
  ASSERT_TRUE(scanner.compile(spec, &error));
  // What the lookup is asked is recorded, because the tokens alone can't show the folding. The
  // exact list also proves one call per word in input order, and that words which turn out to be
  // no keywords are folded too.
  std::vector<std::string> asked;
  KeywordLookup keywords = [&](std::string_view word) {
    asked.emplace_back(word);
    return word == "begin" ? 20 : 0;
  };
  Diagnostics d("in");
  EXPECT_EQ(scanText(scanner, "BEGIN Begin begin BEGINS b_EGIN", d, keywords),
            "20:BEGIN@1.1 20:Begin@1.7 20:begin@1.13 3:BEGINS@1.19 3:b_EGIN@1.26 1:@1.32 ");
  EXPECT_EQ(asked, (std::vector<std::string>{"begin", "begin", "begin", "begins", "b_egin"}));
  // Compiling the same scanner again must replace the earlier setting: "BEGIN" then falls back to
  // an identifier.
  spec.caseInsensitiveKeywords = false;
  ASSERT_TRUE(scanner.compile(spec, &error));
  Diagnostics e("in");
  EXPECT_EQ(scanText(scanner, "BEGIN begin", e, keywords), "3:BEGIN@1.1 20:begin@1.7 1:@1.12 ");
}

TEST(Scanner, StopsAfterTooManyErrors) {
  Scanner scanner;
  std::string error;
  ASSERT_TRUE(scanner.compile(exampleSpec(), &error));
  std::string input;
  // Blanks separate the 500 '$' characters, so they can't merge into one run and each is an error
  // of its own, well beyond the cap.
  for (int i = 0; i < 500; ++i) input += "a $ ";
  Diagnostics d("in");
  std::vector<Token> tokens = scanner.scan(input, {}, d);
  // The one above the cap is the closing message that the rest is not scanned. The token list
  // still ends with the end token, so a reader of the tokens can rely on finding it.
  EXPECT_EQ(d.errorCount(), kMaxScanErrors + 1);
  EXPECT_EQ(tokens.back().terminal, 1);
}

TEST(Scanner, ScansDeadEndsOnce) {
  // A pattern that fails only at the very end: without the memo of dead
  // ends, every position would rescan the rest of the input.
  ScannerSpec spec;
  spec.patterns = {{3, "a", "a"}, {4, "ab", "a+b"}};
  Scanner scanner;
  std::string error;
  ASSERT_TRUE(scanner.compile(spec, &error));
  Diagnostics d("in");
  // At each 'a' the second pattern stays possible until the input ends without a 'b'. Rescanning
  // from every position would take about 20000 * 20000 / 2, or 200 million steps. The expected
  // tokens are 20000 single letters and the end token.
  std::vector<Token> tokens = scanner.scan(std::string(20000, 'a'), {}, d);
  EXPECT_EQ(tokens.size(), 20001u);
  EXPECT_EQ(tokens[0].terminal, 3);
  EXPECT_FALSE(d.hasErrors());
}

// The scanning rules of scanner.h taken literally, one position at a time,
// with `advance` for every position: what the scanner's tables must give.
std::vector<Token> scanNaively(const ScannerSpec& spec, const std::string& input,
                               const KeywordLookup& keywords, Diagnostics& d) {
  Automaton a(spec.encoding);
  const bool utf8 = spec.encoding == PatternEncoding::kUtf8;
  std::string error;
  std::size_t offset = 0;
  for (const auto& l : spec.literals) EXPECT_TRUE(a.addLiteral(l.text, &error));
  for (const auto& p : spec.patterns) EXPECT_TRUE(a.addPattern(p.regex, &error, &offset));
  EXPECT_TRUE(a.build(&error));
  std::vector<int> terminals;
  for (const auto& l : spec.literals) terminals.push_back(l.terminal);
  for (const auto& p : spec.patterns) terminals.push_back(p.terminal);
  // At most 30 bytes, cut before a UTF-8 character rather than inside one
  // (of up to 4 bytes).
  auto shown = [](const std::string& text) {
    if (text.size() <= 30) return quote(text);
    std::size_t cut = 30;
    while (cut > 27 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    if ((static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) cut = 30;
    return quote(text.substr(0, cut)) + "...";
  };
  std::vector<Token> tokens;
  std::size_t errors = 0;
  std::size_t at = 0;
  auto where = [&](std::size_t to) {
    Location l{1, 1};
    advance(l, std::string_view(input).substr(0, to));
    return l;
  };
  const auto* data = reinterpret_cast<const unsigned char*>(input.data());
  // The ill-formed bytes from `from` on, up to `to`, as one stretch.
  auto illFormedEnd = [&](std::size_t from, std::size_t to) {
    std::size_t end = from;
    char32_t c = 0;
    while (end < to && decodeUtf8(data + end, to - end, &c) == 0)
      end += illFormedLength(data + end, to - end);
    return end;
  };
  auto illFormedMessage = [&](std::size_t from, std::size_t end) {
    std::string shown;
    for (std::size_t i = from; i < end && i < from + 16; ++i) {
      const char* digits = "0123456789ABCDEF";
      shown += std::string("\\x") + digits[data[i] >> 4] + digits[data[i] & 15];
    }
    return "invalid UTF-8 \"" + shown + (end - from > 16 ? "\"..." : "\"") + " at byte " +
           std::to_string(from);
  };
  auto check = [&](std::size_t from, std::size_t to) {
    while (utf8 && from < to && errors < kMaxScanErrors) {
      char32_t c = 0;
      const std::size_t n = decodeUtf8(data + from, to - from, &c);
      if (n > 0) {
        from += n;
        continue;
      }
      const std::size_t end = illFormedEnd(from, to);
      d.error(where(from), illFormedMessage(from, end));
      ++errors;
      from = end;
    }
  };
  auto isGlue = [&](std::size_t i) { return isWordChar(input[i]) || data[i] >= 0x80; };
  auto isSpace = [&](std::size_t i) { return spec.whitespace.find(input[i]) != std::string::npos; };
  // A lexical error being gathered from `badFrom` to `at`, begun by the
  // token of `badPattern` or by none; its first ill-formed UTF-8.
  std::size_t badFrom = std::string::npos, illFrom = std::string::npos, illEnd = 0;
  const ScannerSpec::Pattern* badPattern = nullptr;
  // A token that ends glued to what follows, and its pattern.
  bool holding = false;
  Token held;
  const ScannerSpec::Pattern* heldPattern = nullptr;
  auto flush = [&] {
    if (holding) {
      tokens.push_back(held);
      holding = false;
    }
    if (badFrom == std::string::npos) return;
    const std::string bad = input.substr(badFrom, at - badFrom);
    Token t;
    t.terminal = badPattern != nullptr ? badPattern->terminal : kUnknownTerminal;
    t.offset = badFrom;
    t.length = bad.size();
    t.where = where(badFrom);
    tokens.push_back(t);
    bool word = keywords && isWordStart(bad[0]);
    for (std::size_t i = badFrom; i < at; ++i) word = word && isGlue(i);
    std::size_t characters = 0;
    for (char c : bad) characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    if (errors < kMaxScanErrors) {
      if (illFrom != std::string::npos)
        d.error(where(illFrom), illFormedMessage(illFrom, illEnd));
      else if (badPattern != nullptr)
        d.error(where(badFrom), "malformed " + badPattern->name + " " + shown(bad));
      else if (word)
        d.error(where(badFrom), "unknown word " + shown(bad));
      else
        d.error(
            where(badFrom),
            (characters == 1 ? "unexpected character " : "unexpected characters ") + shown(bad));
    }
    ++errors;
    badFrom = illFrom = std::string::npos;
  };
  while (at < input.size() && errors < kMaxScanErrors) {
    if (isSpace(at)) {
      flush();
      ++at;
      continue;
    }
    bool comment = false;
    for (const std::string& opener : spec.lineComments)
      if (!comment && input.compare(at, opener.size(), opener) == 0) {
        flush();
        const std::size_t end = std::min(input.find('\n', at), input.size());
        check(at + opener.size(), end);
        at = end;
        comment = true;
      }
    for (const auto& block : spec.blockComments)
      if (!comment && input.compare(at, block.first.size(), block.first) == 0) {
        flush();
        std::size_t end = input.find(block.second, at + block.first.size());
        if (end == std::string::npos) {
          d.error(where(at), "unterminated comment");
          ++errors;
          check(at + block.first.size(), input.size());
          at = input.size();
        } else {
          check(at + block.first.size(), end);
          at = end + block.second.size();
        }
        comment = true;
      }
    if (comment) continue;
    std::size_t word = 0;
    if (keywords && isWordStart(input[at]))
      while (at + word < input.size() && isWordChar(input[at + word])) ++word;
    std::size_t matched = 0, reached = at;
    int alternative = -1;
    int state = a.start();
    for (std::size_t pos = at; !terminals.empty() && pos < input.size();) {
      state = a.step(state, static_cast<unsigned char>(input[pos++]));
      if (state < 0) break;
      reached = pos;
      if (a.accepting(state) >= 0) {
        matched = pos - at;
        alternative = a.accepting(state);
      }
    }
    int keyword = 0;
    if (word > 0 && word >= matched && word <= kMaxNameLength)
      keyword = keywords(std::string_view(input).substr(at, word));
    if (keyword != 0 || matched > 0) {
      const std::size_t end = at + (keyword != 0 ? word : matched);
      // A word glued behind an error joins it.
      bool glued = badFrom != std::string::npos && isGlue(at - 1);
      for (std::size_t i = at; i < end; ++i) glued = glued && isGlue(i);
      if (glued) {
        at = end;
        continue;
      }
      flush();
      Token t;
      t.terminal = keyword != 0 ? keyword : terminals[static_cast<std::size_t>(alternative)];
      t.length = end - at;
      t.offset = at;
      t.where = where(at);
      const std::size_t pattern = static_cast<std::size_t>(alternative) - spec.literals.size();
      // Held when an error may follow glued to it.
      if (end < input.size() && !isSpace(end) &&
          ((keyword == 0 && reached > end) || (isGlue(end - 1) && isGlue(end)))) {
        holding = true;
        held = t;
        heldPattern = keyword == 0 && alternative >= static_cast<int>(spec.literals.size())
                          ? &spec.patterns[pattern]
                          : nullptr;
      } else {
        tokens.push_back(t);
      }
      at = end;
      continue;
    }
    // A quoted token that no pattern matches whole: one message, and the
    // token of the first pattern whose shortest match opens with that
    // quote, up to the closing quote or the end of the line.
    const char quote = input[at];
    const ScannerSpec::Pattern* meant = nullptr;
    for (std::size_t j = 0; word == 0 && j < spec.patterns.size() && meant == nullptr; ++j) {
      const std::string text = a.sample(static_cast<int>(spec.literals.size() + j));
      if ((quote == '"' || quote == '\'' || quote == '`') && !text.empty() && text[0] == quote)
        meant = &spec.patterns[j];
    }
    if (meant != nullptr) {
      std::size_t end = at + 1;
      while (end < input.size() && input[end] != '\n' && input[end] != quote)
        end += input[end] == '\\' && end + 1 < input.size() && input[end + 1] != '\n' ? 2 : 1;
      if (end < input.size() && input[end] == quote) ++end;
      flush();
      Token t;
      t.terminal = meant->terminal;
      t.offset = at;
      t.length = end - at;
      t.where = where(at);
      tokens.push_back(t);
      // (Ill-formed UTF-8 in it is the message then.)
      if (utf8 && findIllFormedUtf8(data + at, end - at) < end - at) {
        check(at, end);
      } else {
        if (errors < kMaxScanErrors)
          d.error(where(at), "malformed " + meant->name + " " + shown(input.substr(at, end - at)));
        ++errors;
      }
      at = end;
      continue;
    }
    // A piece of a lexical error: it joins the token held before it, or
    // the error that it continues.
    if (holding) {
      holding = false;
      badFrom = held.offset;
      badPattern = heldPattern;
    } else if (badFrom == std::string::npos) {
      badFrom = at;
      badPattern = nullptr;
    }
    char32_t c = 0;
    const std::size_t n = decodeUtf8(data + at, input.size() - at, &c);
    if (word > 0) {
      at += word;
    } else if (!utf8) {
      for (++at; at < input.size() && (data[at] & 0xC0) == 0x80;) ++at;
    } else if (n > 0) {
      at += n;
    } else {
      const std::size_t end = illFormedEnd(at, input.size());
      if (illFrom == std::string::npos) {
        illFrom = at;
        illEnd = end;
      }
      at = end;
    }
  }
  flush();
  if (errors >= kMaxScanErrors && at < input.size())
    d.error(where(at), "too many lexical errors; the rest of the input is not scanned");
  Token end;
  end.terminal = spec.endTerminal;
  end.offset = input.size();
  end.where = where(at);
  tokens.push_back(end);
  return tokens;
}

// Offsets and lengths stand in place of the text, and the formatted messages follow, so two scans
// are equal here only if tokens, positions and messages all agree, in order.
std::string describe(const std::vector<Token>& tokens, const Diagnostics& d) {
  std::string out;
  for (const Token& t : tokens)
    out += std::to_string(t.terminal) + ":" + std::to_string(t.offset) + "+" +
           std::to_string(t.length) + "@" + std::to_string(t.where.line) + "." +
           std::to_string(t.where.column) + " ";
  for (const Diagnostic& m : d.all()) out += "\n" + d.format(m);
  return out;
}

TEST(Scanner, ScansAsTheRulesSayOnRandomSpecsAndInputs) {
  // Specs whose parts overlap: comment openers that are literals or
  // whitespace, patterns that span lines or stop short of long runs,
  // keywords that literals and patterns outgrow.
  const char* whitespaces[] = {" \t\r\n", " ", "\n", "", " a"};
  const char* openers[] = {"//", "#", "-", "a", "=="};
  const std::pair<const char*, const char*> blocks[] = {{"/*", "*/"}, {"\"", "\""}, {"ab", "ba"}};
  const char* literals[] = {"=", "==", "=>", "a", "ab", "if", "(", "*", "/", "\xC3\xA9", "-"};
  const char* patterns[] = {"a*b",  "[0-9]+",  "\"[^\"]*\"", "(ab)*c", ".+x",     "[\\x80-\\xff]+",
                            "\\n+", "x(yx)*z", "a(b|c)*d",   "\\w+",   "[^\\n]*;"};
  const char* pieces[] = {"a", "b",  "c", "d", "x",  "y", "z",    "0",        "9",    "=",
                          ">", "\"", "/", "*", "\n", " ", "\t",   "\xC3\xA9", "\x80", "if",
                          "(", ";",  "-", ".", "_",  "#", "\xff", "aaaa",     "abab"};
  std::mt19937 random(5);
  std::mt19937 added(6);
  auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  for (int round = 0; round < 600; ++round) {
    ScannerSpec spec;
    // Either encoding: in UTF-8 the pieces \x80 and \xff are ill-formed.
    spec.encoding = round % 2 == 0 ? PatternEncoding::kBytes : PatternEncoding::kUtf8;
    spec.whitespace = whitespaces[pick(std::size(whitespaces))];
    for (std::size_t i = pick(3); i-- > 0;)
      spec.lineComments.push_back(openers[pick(std::size(openers))]);
    if (pick(2) != 0) {
      const auto& block = blocks[pick(std::size(blocks))];
      spec.blockComments.emplace_back(block.first, block.second);
    }
    int terminal = 3;
    for (std::size_t i = pick(5); i-- > 0;)
      spec.literals.push_back({terminal++, literals[pick(std::size(literals))]});
    for (std::size_t i = pick(4); i-- > 0;)
      spec.patterns.push_back({terminal++, "p", patterns[pick(std::size(patterns))]});
    KeywordLookup keywords;
    if (pick(3) != 0)
      keywords = [](std::string_view w) { return w == "if" ? 300 : w == "ab" ? 301 : 0; };
    // Folded keywords: the rules look the word up in lower case. (The
    // choices of this test's additions come from a generator of their own.)
    spec.caseInsensitiveKeywords = added() % 4 == 0;
    KeywordLookup rules = keywords;
    if (keywords && spec.caseInsensitiveKeywords)
      rules = [&keywords](std::string_view w) { return keywords(foldKeyword(w)); };
    Scanner scanner;
    std::string error;
    ASSERT_TRUE(scanner.compile(spec, &error)) << error;
    std::string input;
    for (std::size_t i = pick(4) == 0 ? 400 : pick(60); i-- > 0;)
      input += pieces[pick(std::size(pieces))];
    if (spec.caseInsensitiveKeywords)
      for (char& c : input)
        if (c >= 'a' && c <= 'z' && added() % 2 == 0) c = static_cast<char>(c - 'a' + 'A');
    Diagnostics expected("in"), actual("in"), stepped("in"), indexed("in");
    const std::string want = describe(scanNaively(spec, input, rules, expected), expected);
    EXPECT_EQ(describe(scanner.scan(input, keywords, actual), actual), want)
        << "round " << round << ": " << quote(input);
    // Taken in steps of any size, the scan is the same.
    std::vector<Token> tokens;
    TokenScan scan(scanner, input, keywords, stepped, tokens);
    while (!scan.finished()) scan.scanTo(tokens.size() + 1 + pick(5));
    EXPECT_EQ(describe(tokens, stepped), want) << "round " << round << ": " << quote(input);
    // And with the words looked up in a keyword index.
    const KeywordIndex index({{"if", 300}, {"ab", 301}});
    std::vector<Token> fromIndex;
    TokenScan indexScan(scanner, input, keywords, indexed, fromIndex);
    indexScan.useKeywordIndex(&index);
    while (!indexScan.finished()) indexScan.scanTo(fromIndex.size() + 1 + added() % 40);
    EXPECT_EQ(describe(fromIndex, indexed), want) << "round " << round << ": " << quote(input);
  }
}

TEST(Scanner, CountsLinesAndCharactersInsideTokensAndComments) {
  ScannerSpec spec;
  spec.blockComments = {{"/*", "*/"}};
  spec.patterns = {{3, "text", "\"[^\"]*\""}, {4, "word", "[a-z\\x80-\\xff]+"}};
  Scanner scanner;
  std::string error;
  ASSERT_TRUE(scanner.compile(spec, &error)) << error;
  Diagnostics d("in");
  EXPECT_EQ(scanText(scanner, "\xC3\xA9t\xC3\xA9 \"a\nb\xC3\xA9\" x /* \xC3\xA9\n\n */ y", d),
            "4:\xC3\xA9t\xC3\xA9@1.1 3:\"a\nb\xC3\xA9\"@1.5 4:x@2.5 4:y@4.5 1:@4.6 ");
}

// The locator's searches stop a stretch past the offset asked, so that it
// reads only bytes near the scan. Lines and columns must be those of a walk
// from the start wherever newlines and continuation bytes fall against
// those stretches: far apart, side by side, at a stretch's end.
TEST(OffsetLocator, LocatesAsAWalkFromTheStartDoes) {
  const std::size_t reach = synlib::kLocatorReach;
  std::string text(3 * reach + 100, 'x');
  for (std::size_t at : {std::size_t(5), reach - 1, reach, reach + 1, 2 * reach + 7})
    text[at] = '\n';
  for (std::size_t at : {std::size_t(6), reach + 2, reach + 3, 2 * reach + 6, 3 * reach + 50})
    text[at] = '\x80';
  for (std::size_t step : {std::size_t(1), std::size_t(977), reach - 3, reach + 5}) {
    synlib::OffsetLocator locator(text);
    synlib::Location walked{1, 1};
    std::size_t walkedTo = 0;
    for (std::size_t offset = 0; offset <= text.size(); offset += step) {
      synlib::advance(walked, std::string_view(text).substr(walkedTo, offset - walkedTo));
      walkedTo = offset;
      const synlib::Location found = locator.locate(offset);
      ASSERT_EQ(found.line, walked.line) << "step " << step << ", offset " << offset;
      ASSERT_EQ(found.column, walked.column) << "step " << step << ", offset " << offset;
    }
  }
}

TEST(Scanner, KeepsEveryTokenOfALargeInput) {
  // Enough tokens that the vector grows past the size at which large pages
  // are asked for: what was scanned before and after stays as scanned.
  ScannerSpec spec;
  spec.literals = {{3, ","}};
  spec.patterns = {{4, "num", "[0-9]+"}};
  Scanner scanner;
  std::string error;
  ASSERT_TRUE(scanner.compile(spec, &error));
  // Five tokens a line; 24 MiB of tokens whatever a token's size.
  const std::size_t kLines = (std::size_t{24} << 20) / sizeof(Token) / 5;
  std::string input;
  for (std::size_t i = 0; i < kLines; ++i) input += "12,3,45\n";
  Diagnostics d("in");
  std::vector<Token> tokens = scanner.scan(input, {}, d);
  EXPECT_FALSE(d.hasErrors());
  ASSERT_EQ(tokens.size(), 5 * kLines + 1);
  ASSERT_GT(tokens.size() * sizeof(Token), std::size_t{16} << 20);
  const int columns[] = {1, 3, 4, 5, 6};
  const std::size_t lengths[] = {2, 1, 1, 1, 2};
  std::size_t wrong = 0;
  for (std::size_t i = 0; i + 1 < tokens.size(); ++i) {
    const Token& t = tokens[i];
    const std::size_t k = i % 5;
    wrong += t.terminal != (k % 2 == 0 ? 4 : 3) || t.length != lengths[k] ||
             t.where.line != static_cast<int>(i / 5) + 1 || t.where.column != columns[k] ||
             t.offset != (i / 5) * 8 + static_cast<std::size_t>(columns[k] - 1);
  }
  EXPECT_EQ(wrong, 0u);
  EXPECT_EQ(tokens.back().where.line, static_cast<int>(kLines) + 1);
}

TEST(Scanner, StopsRightAfterTheReportThatReachesTheCap) {
  // The hundredth report comes when whitespace ends a run of unknown
  // characters: the scan stops after that one whitespace byte.
  ScannerSpec spec;
  spec.literals = {{3, "x"}};
  Scanner scanner;
  std::string error;
  ASSERT_TRUE(scanner.compile(spec, &error));
  std::string input;
  for (std::size_t i = 0; i < kMaxScanErrors; ++i) input += "$ ";
  input += " x";
  Diagnostics d("in");
  std::vector<Token> tokens = scanner.scan(input, {}, d);
  ASSERT_EQ(tokens.size(), kMaxScanErrors + 1);  // one a report, and the end
  EXPECT_EQ(tokens.back().where.column, static_cast<int>(2 * kMaxScanErrors) + 1);
  EXPECT_EQ(d.format(d.all().back()),
            "in:1:201: too many lexical errors; the rest of the input is not scanned");
}

// Two lines of header are the least the reader accepts before any directive. The digest must be 64
// lower-case hexadecimal digits, as the refused upper-case copy below shows.
constexpr const char* kDigestLine =
    "digest sha256 ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad\n";

TEST(TokensFile, RoundTrips) {
  ScannerSpec spec = exampleSpec();
  // A control character here, and a quote, a backslash and a newline in the literal added next,
  // can only survive if writer and reader agree on the escapes.
  spec.whitespace = " \t\x01";
  spec.literals.push_back({10, "\"\\\n"});
  spec.grammarDigest = digestOf("abc", 3);
  std::string text = writeTokensText(spec);
  ScannerSpec back;
  Diagnostics d("f.tokens");
  ASSERT_TRUE(readTokensText(text, &back, d)) << text;
  // Equal texts alone would not notice a field that the writer leaves out, so the fields are
  // compared one by one as well.
  EXPECT_EQ(writeTokensText(back), text);
  EXPECT_EQ(back.grammarDigest, spec.grammarDigest);
  EXPECT_EQ(back.whitespace, spec.whitespace);
  EXPECT_EQ(back.literals.back().text, "\"\\\n");
  EXPECT_EQ(back.patterns[2].regex, "[0-9]+\\.[0-9]+");
  EXPECT_EQ(back.encoding, PatternEncoding::kUtf8);
  EXPECT_FALSE(back.caseInsensitiveKeywords);
  // The encoding and the keywords' case appear only when they aren't the
  // defaults.
  EXPECT_EQ(text.find("encoding"), std::string::npos);
  spec.encoding = PatternEncoding::kBytes;
  spec.caseInsensitiveKeywords = true;
  text = writeTokensText(spec);
  EXPECT_NE(text.find("\nencoding bytes\nkeywords case-insensitive\n"), std::string::npos);
  // The spec that already holds the first file is read into again. Writing it back gives the same
  // text only if reading replaces the old contents instead of adding to them.
  ASSERT_TRUE(readTokensText(text, &back, d)) << text;
  EXPECT_EQ(back.encoding, PatternEncoding::kBytes);
  EXPECT_TRUE(back.caseInsensitiveKeywords);
  EXPECT_EQ(writeTokensText(back), text);
}

TEST(TokensFile, ReportsMalformedLines) {
  struct Case {
    std::string text;
    std::string message;
  };
  const std::string header = std::string("synlib-tokens 2\n") + kDigestLine;
  const char* noDigest =
      "no digest of the compiled file (expected 'digest sha256' and 64 hexadecimal digits after "
      "the first line); compile the grammar again";
  const Case cases[] = {
      {"", "f.tokens:1:1: not a scanner definition file (expected 'synlib-tokens 2')"},
      {"synlib-tokens x\n",
       "f.tokens:1:1: not a scanner definition file (expected 'synlib-tokens 2')"},
      {"synlib-tokens 1\nend 1\n",
       "f.tokens:1:1: written by an older synlib, without the digest of its compiled file; "
       "compile the grammar again"},
      {"synlib-tokens 3\n", "f.tokens:1:1: format 3, which this synlib can't read (it reads 2)"},
      {"synlib-tokens 2\n", std::string("f.tokens:1:1: ") + noDigest},
      {"synlib-tokens 2\nend 1\n", std::string("f.tokens:2:1: ") + noDigest},
      {"synlib-tokens 2\ndigest sha256 "
       "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD\n",
       std::string("f.tokens:2:1: ") + noDigest},
      {"synlib-tokens 2\n# a comment\ndigest sha256 ba78\n",
       std::string("f.tokens:3:1: ") + noDigest},
      {header + "literal 400 \"x\"\n",
       "f.tokens:3:9: expected a terminal number (1 to 399), found '400'"},
      {header + "literal 4 \"x\"\npattern 4 \"y\" \"y\"\n",
       "f.tokens:4:1: terminal 4 is defined twice"},
      {header + "literal 4 x\n", "f.tokens:3:11: expected a quoted text"},
      {header + "whitespace \"\\q\"\n", "f.tokens:3:12: malformed quoted text"},
      {header + "block-comment \"/*\"\n", "f.tokens:3:1: 'block-comment' takes 2 values"},
      {header + "keyword 4 \"if\"\n", "f.tokens:3:1: unknown directive 'keyword'"},
      {header + "digest sha256 ba78\n", "f.tokens:3:1: unknown directive 'digest'"},
      {header + "encoding latin-1\n", "f.tokens:3:10: expected utf-8 or bytes"},
      {header + "encoding \"bytes\"\n", "f.tokens:3:10: expected utf-8 or bytes"},
      {header + "keywords\n", "f.tokens:3:1: 'keywords' takes 1 value"},
      {header + "keywords any\n", "f.tokens:3:10: expected case-sensitive or case-insensitive"},
      {header + "end 2\n", "f.tokens:3:1: terminal 2 can't be both the end and the empty terminal"},
      {header + "end 5\nempty 5\n",
       "f.tokens:4:1: terminal 5 can't be both the end and the empty terminal"},
  };
  for (const Case& c : cases) {
    ScannerSpec spec;
    Diagnostics d("f.tokens");
    EXPECT_FALSE(readTokensText(c.text, &spec, d)) << c.text;
    ASSERT_FALSE(d.all().empty()) << c.text;
    EXPECT_EQ(d.format(d.all()[0]), c.message) << c.text;
  }
}

// A file of many bad lines is read to its end, every error counted, and
// shows the first kShownMessages of them and a line that counts the rest.
TEST(TokensFile, ShowsTheFirstErrorsOfAFlood) {
  std::string text = std::string("synlib-tokens 2\n") + kDigestLine;
  const std::size_t bad = 5000;
  for (std::size_t i = 0; i < bad; ++i) text += "bogus\n";
  ScannerSpec spec;
  Diagnostics d("f.tokens");
  // The limit is set before reading, so it holds back messages as they arrive: errorCount gives
  // all 5000, while all() keeps only those that are shown.
  d.setShownLimit(kShownMessages);
  EXPECT_FALSE(readTokensText(text, &spec, d));
  EXPECT_EQ(d.errorCount(), bad);
  EXPECT_EQ(d.all().size(), kShownMessages);
  std::ostringstream out;
  d.print(out);
  const std::string printed = out.str();
  EXPECT_NE(printed.find("f.tokens:102:1: unknown directive 'bogus'\n"), std::string::npos);
  EXPECT_EQ(printed.find("f.tokens:103:1:"), std::string::npos);
  EXPECT_NE(printed.find("\nf.tokens: 4900 more errors not shown\n"), std::string::npos);
}

}  // namespace
}  // namespace synlib
