// Token patterns, the scanner and the FILE.tokens format.
#include "scanner.h"

#include <gtest/gtest.h>

#include <string>

#include "pattern.h"

namespace synlibtool {
namespace {

// The length of the longest prefix of `text` that `pattern` matches, or -1.
int longest(const std::string& pattern, const std::string& text) {
  // Feeds `text` to an automaton holding this one pattern and remembers the last position where it
  // accepted. For "a|ab" on "abx", `best` becomes 1 after 'a' and 2 after 'b', and 'x' is a dead
  // end, so the answer is 2.
  Automaton a;
  std::string error;
  std::size_t offset = 0;
  EXPECT_TRUE(a.addPattern(pattern, &error, &offset)) << pattern << ": " << error;
  EXPECT_TRUE(a.build(&error)) << error;
  int best = -1;
  int state = a.start();
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The cast keeps bytes above 0x7F from turning into negative numbers where `char` is signed.
    state = a.step(state, static_cast<unsigned char>(text[i]));
    if (state < 0) break;
    // An accepting state doesn't end the loop, since a longer match may follow; on a dead end the
    // earlier `best` stands.
    if (a.accepting(state) >= 0) best = static_cast<int>(i) + 1;
  }
  return best;
}

// Each case has text after the match, or a whole match, or (the last one) a text that fails on its
// final character and so gives -1.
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

// The offsets count characters of the pattern itself, not of the C++ literal: "a\\" is two
// characters, so 2 points at its end. A pattern that could match nothing is refused too, since a
// scanner couldn't move forward on it.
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
  };
  for (const Case& c : cases) {
    Automaton a;
    std::string error;
    // Starts at a value no case expects, so the cases that expect offset 0 fail if addPattern
    // leaves it unset.
    std::size_t offset = 99;
    EXPECT_FALSE(a.addPattern(c.pattern, &error, &offset)) << c.pattern;
    EXPECT_EQ(error, c.error) << c.pattern;
    EXPECT_EQ(offset, c.offset) << c.pattern;
  }
}

// Checks three separate limits: nesting depth and pattern size, both refused by addPattern, and
// the number of deterministic states, which only build can find out.
TEST(Pattern, KeepsCompilationBounded) {
  Automaton nested;
  std::string error;
  std::size_t offset = 0;
  EXPECT_FALSE(nested.addPattern(std::string(200, '(') + "a" + std::string(200, ')'), &error, &offset));
  EXPECT_EQ(error, "pattern nested too deeply");
  Automaton large;
  EXPECT_FALSE(large.addPattern(std::string(20000, 'a'), &error, &offset));
  EXPECT_EQ(error, "pattern too large");
  // (a|b)*a(a|b)(a|b)... needs 2^n deterministic states.
  Automaton blowup;
  std::string pattern = "(a|b)*a";
  // With 14 more groups, the automaton has to remember which of the last 15 characters were 'a',
  // which makes 2^15 = 32768 states from a pattern short enough for addPattern to accept.
  for (int i = 0; i < 14; ++i) pattern += "(a|b)";
  ASSERT_TRUE(blowup.addPattern(pattern, &error, &offset)) << error;
  EXPECT_FALSE(blowup.build(&error));
  EXPECT_NE(error.find("too complex"), std::string::npos);
}

// Samples are asked for by the order in which the texts were added, starting at 0. "if" also
// matches the second pattern, yet each entry gets a sample of its own.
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

ScannerSpec exampleSpec() {
  ScannerSpec spec;
  spec.lineComments = {"//"};
  spec.blockComments = {{"/*", "*/"}};
  // The texts overlap on purpose: "+" begins "++", and a "num" is the start of a "float", so a
  // scanner that stopped at the first match would give different tokens. The terminal numbers
  // reappear in the expected strings below.
  spec.literals = {{4, "+"}, {5, "++"}, {6, "("}, {7, "<="}};
  spec.patterns = {{3, "ident", "[A-Za-z_][A-Za-z0-9_]*"}, {8, "num", "[0-9]+"}, {9, "float", "[0-9]+\\.[0-9]+"}};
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
  // The lookup answers the keyword's terminal, or 0 for a word that isn't one.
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
  // The scanner still takes "ifx" as one word here: it isn't split into "if" and "x", but reported
  // once and left out of the tokens, and scanning goes on to the end token.
  EXPECT_EQ(scanText(noIdentifiers, "if+ifx", d2, keywords), "20:if@1.1 4:+@1.3 1:@1.7 ");
  ASSERT_EQ(d2.all().size(), 1u);
  EXPECT_EQ(d2.format(d2.all()[0]), "in:1:4: unknown word \"ifx\"");
}

TEST(Scanner, ReportsAndSkipsWhatItCantScan) {
  Scanner scanner;
  std::string error;
  ASSERT_TRUE(scanner.compile(exampleSpec(), &error));
  Diagnostics d("in");
  // Neighbouring bad characters share one message, as "$$" does. The two bytes of the second
  // line's first character count as one column, which puts the comment at column 3 and the end at
  // column 10.
  EXPECT_EQ(scanText(scanner, "a $$ b\n\xC3\xA9 /* open", d), "3:a@1.1 3:b@1.6 1:@2.10 ");
  ASSERT_EQ(d.all().size(), 3u);
  EXPECT_EQ(d.format(d.all()[0]), "in:1:3: unexpected characters \"$$\"");
  EXPECT_EQ(d.format(d.all()[1]), "in:2:1: unexpected character \"\xC3\xA9\"");
  EXPECT_EQ(d.format(d.all()[2]), "in:2:3: unterminated comment");
}

TEST(Scanner, StopsAfterTooManyErrors) {
  Scanner scanner;
  std::string error;
  ASSERT_TRUE(scanner.compile(exampleSpec(), &error));
  std::string input;
  for (int i = 0; i < 500; ++i) input += "a $ ";
  Diagnostics d("in");
  std::vector<Token> tokens = scanner.scan(input, {}, d);
  // The input holds 500 bad characters, but the count stops one past the limit. The token list
  // still closes with the end token.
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
  std::vector<Token> tokens = scanner.scan(std::string(20000, 'a'), {}, d);
  // Each 'a' becomes a token of its own, plus the end token: 20000 + 1. Rescanning from every
  // position would take about 20000 * 20000 / 2, or 200 million, steps.
  EXPECT_EQ(tokens.size(), 20001u);
  EXPECT_EQ(tokens[0].terminal, 3);
  EXPECT_FALSE(d.hasErrors());
}

TEST(TokensFile, RoundTrips) {
  ScannerSpec spec = exampleSpec();
  // A control character here, and a quote, a backslash and a newline in the literal below, can't
  // stand as they are inside a quoted one-line value, so they test the escaping both ways.
  spec.whitespace = " \t\x01";
  spec.literals.push_back({10, "\"\\\n"});
  std::string text = writeTokensText(spec);
  ScannerSpec back;
  Diagnostics d("f.tokens");
  ASSERT_TRUE(readTokensText(text, &back, d)) << text;
  // Writing the definitions again and comparing the texts covers everything the format stores,
  // without a field-by-field comparison.
  EXPECT_EQ(writeTokensText(back), text);
  EXPECT_EQ(back.whitespace, spec.whitespace);
  EXPECT_EQ(back.literals.back().text, "\"\\\n");
  EXPECT_EQ(back.patterns[2].regex, "[0-9]+\\.[0-9]+");
}

// Only the first message of each case is compared. The texts cover the header line, the range of
// terminal numbers (400 is just past the last), a number shared by a literal and a pattern,
// quoting, the count of values and unknown directives.
TEST(TokensFile, ReportsMalformedLines) {
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"", "f.tokens:1:1: not a scanner definition file (expected 'synlib-tokens 1')"},
      {"synlib-tokens 2\n", "f.tokens:1:1: not a scanner definition file (expected 'synlib-tokens 1')"},
      {"synlib-tokens 1\nliteral 400 \"x\"\n",
       "f.tokens:2:9: expected a terminal number (1 to 399), found '400'"},
      {"synlib-tokens 1\nliteral 4 \"x\"\npattern 4 \"y\" \"y\"\n",
       "f.tokens:3:1: terminal 4 is defined twice"},
      {"synlib-tokens 1\nliteral 4 x\n", "f.tokens:2:11: expected a quoted text"},
      {"synlib-tokens 1\nwhitespace \"\\q\"\n", "f.tokens:2:12: malformed quoted text"},
      {"synlib-tokens 1\nblock-comment \"/*\"\n", "f.tokens:2:1: 'block-comment' takes 2 values"},
      {"synlib-tokens 1\nkeyword 4 \"if\"\n", "f.tokens:2:1: unknown directive 'keyword'"},
  };
  for (const Case& c : cases) {
    ScannerSpec spec;
    Diagnostics d("f.tokens");
    EXPECT_FALSE(readTokensText(c.text, &spec, d)) << c.text;
    ASSERT_FALSE(d.all().empty()) << c.text;
    EXPECT_EQ(d.format(d.all()[0]), c.message);
  }
}

}  // namespace
}  // namespace synlibtool
