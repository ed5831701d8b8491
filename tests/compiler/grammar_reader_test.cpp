// The grammar text reader: numbering of symbols and rules, helper
// non-terminals for the EBNF brackets, the scanner definitions it
// collects, and its messages with their positions.
#include "grammar_reader.h"

#include <gtest/gtest.h>

#include <string>

namespace synlib {
namespace {

// Takes a pointer so that calls show which argument is filled; it must not be null. Many tests
// drop the returned grammar and look at the messages alone.
GrammarText read(const std::string& text, Diagnostics* d) { return readGrammarText(text, *d); }

// Joins the rules of symbol n with " | ", as in "+" | "-" for a group of two. A rule without
// elements reads "empty" and not as an empty text, so out is empty only before the first rule and
// the separators come out right.
std::string rules(const Grammar& g, int n) {
  std::string out;
  for (const Rule& r : g.at(n).rules) out += (out.empty() ? "" : " | ") + ruleText(g, r);
  return out;
}

TEST(GrammarReader, NumbersSymbolsInOrderOfAppearance) {
  Diagnostics d("g");
  GrammarText t = read(
      "%token num = number .\n"
      "Expr = Term { (\"+\" | \"-\") Term @onAdd } .\n"
      "Term = num | \"(\" Expr \")\" | 'nil' .\n",
      &d);
  ASSERT_FALSE(d.hasErrors()) << d.format(d.all().at(0));
  const Grammar& g = t.grammar;
  EXPECT_EQ(g.at(1).name, "$end");
  EXPECT_EQ(g.at(2).name, "$empty");
  EXPECT_EQ(g.at(3).name, "num");
  // A literal's name includes its quotes, while a keyword's is the bare word. A keyword may thus
  // have the same name as a token, which the reader refuses, and the keyword flag tells the two
  // kinds apart.
  EXPECT_EQ(g.at(4).name, "\"+\"");
  EXPECT_EQ(g.at(5).name, "\"-\"");
  EXPECT_EQ(g.at(6).name, "\"(\"");
  EXPECT_EQ(g.at(7).name, "\")\"");
  EXPECT_EQ(g.at(8).name, "nil");
  EXPECT_TRUE(g.at(8).keyword);
  EXPECT_FALSE(g.at(4).keyword);
  // The start symbol first, helpers numbered at their opening bracket.
  EXPECT_EQ(g.start, 400);
  EXPECT_EQ(g.at(400).name, "Expr");
  // Term gets 401 at its first use inside Expr, before its own production is read and before the
  // brace that follows it. The brace then takes 402 and the group within it 403.
  EXPECT_EQ(g.at(401).name, "Term");
  EXPECT_EQ(g.at(402).name, "_Expr_1");
  EXPECT_EQ(g.at(403).name, "_Expr_2");
  EXPECT_TRUE(g.at(402).helper);
  EXPECT_EQ(rules(g, 400), "Term _Expr_1");
  // A repetition becomes a helper that calls itself at the end of its body or is empty. The
  // expansion name stays with Term, ahead of that call, so it belongs to each round.
  EXPECT_EQ(rules(g, 402), "_Expr_2 Term @onAdd _Expr_1 | empty");
  EXPECT_EQ(rules(g, 403), "\"+\" | \"-\"");
  EXPECT_EQ(rules(g, 401), "num | \"(\" Expr \")\" | 'nil'");
  // Scanner definitions: literals by their text, the class by its pattern.
  ASSERT_EQ(t.scanner.literals.size(), 4u);
  // The four literals are + - ( and ), stored here without quotes. The keyword nil is terminal 8
  // but is not among them.
  EXPECT_EQ(t.scanner.literals[0].terminal, 4);
  EXPECT_EQ(t.scanner.literals[0].text, "+");
  ASSERT_EQ(t.scanner.patterns.size(), 1u);
  EXPECT_EQ(t.scanner.patterns[0].terminal, 3);
  // The class name "number" is gone by now: the scanner gets the pattern that it stands for.
  EXPECT_EQ(t.scanner.patterns[0].regex, builtinTokenPattern("number"));
}

TEST(GrammarReader, TranslatesBracketsAndEmptyAlternatives) {
  Diagnostics d("g");
  // The alternative left blank before the final "." becomes a rule of A that reads "empty". The
  // two plain groups use up no helper number, so the brace is _A_2, right after the option's _A_1.
  GrammarText t = read("A = [ \"+\" ] ( \"-\" \"*\" ) ( ) { \"/\" | } | .\n", &d);
  ASSERT_FALSE(d.hasErrors()) << d.format(d.all().at(0));
  const Grammar& g = t.grammar;
  // A one-alternative group is inline, an empty group disappears.
  EXPECT_EQ(rules(g, 400), "_A_1 \"-\" \"*\" _A_2 | empty");
  EXPECT_EQ(rules(g, 401), "\"+\" | empty");
  // The blank alternative within the braces is kept as a round that consists of the helper's own
  // call. The last rule, "empty", is the one that ends the repetition.
  EXPECT_EQ(rules(g, 402), "\"/\" _A_2 | _A_2 | empty");
  // An expansion name on a group keeps it as a helper.
  Diagnostics d2("g");
  GrammarText t2 = read("A = ( \"+\" ) @f .\n", &d2);
  ASSERT_FALSE(d2.hasErrors());
  EXPECT_EQ(rules(t2.grammar, 400), "_A_1 @f");
  EXPECT_EQ(rules(t2.grammar, 401), "\"+\"");
}

TEST(GrammarReader, CollectsCommentsWhitespaceAndPatterns) {
  Diagnostics d("g");
  // The grammar text's own comments are read apart from the %comment declarations, which describe
  // the language being defined. The whitespace reaches the reader as a backslash and a t; the
  // reader turns the escape into the tab expected below.
  GrammarText t = read(
      "/* grammar comment */ %comment \"//\" . %comment \"(*\" \"*)\" .\n"
      "%whitespace \" \\t\" .  // also a comment\n"
      "%token hex = /0x[0-9a-f]+/ .\n"
      "S = hex .\n",
      &d);
  ASSERT_FALSE(d.hasErrors());
  EXPECT_EQ(t.scanner.whitespace, " \t");
  ASSERT_EQ(t.scanner.lineComments.size(), 1u);
  EXPECT_EQ(t.scanner.lineComments[0], "//");
  ASSERT_EQ(t.scanner.blockComments.size(), 1u);
  EXPECT_EQ(t.scanner.blockComments[0].second, "*)");
  ASSERT_EQ(t.scanner.patterns.size(), 1u);
  EXPECT_EQ(t.scanner.patterns[0].regex, "0x[0-9a-f]+");
}

TEST(GrammarReader, ShortensLongHelperNames) {
  // A parent of 39 characters is itself within the limit of 40, but "_", the parent and "_1" would
  // make 42. The parent is cut to 37, since 1 + 37 + 2 = 40, and the number stays whole, which
  // keeps the two helpers apart.
  std::string parent(39, 'P');
  Diagnostics d("g");
  GrammarText t = read(parent + " = [ \"+\" ] [ \"-\" ] .\n", &d);
  ASSERT_FALSE(d.hasErrors());
  EXPECT_EQ(t.grammar.at(401).name, "_" + std::string(37, 'P') + "_1");
  EXPECT_EQ(t.grammar.at(402).name, "_" + std::string(37, 'P') + "_2");
  EXPECT_LE(t.grammar.at(401).name.size(), 40u);
}

// One text that the reader refuses, with the place of its first message. Lines and columns count
// from 1.
struct ErrorCase {
  const char* text;
  const char* message;  // a part of the first message
  int line;
  int column;
};

class GrammarReaderErrors : public testing::TestWithParam<ErrorCase> {};

TEST_P(GrammarReaderErrors, ReportsWhereAndWhat) {
  const ErrorCase& c = GetParam();
  Diagnostics d("g");
  read(c.text, &d);
  // Stops the test when nothing was reported, as front() on an empty list is undefined. Messages
  // after the first are not compared, so a row may cause further ones.
  ASSERT_TRUE(d.hasErrors()) << c.text;
  const Diagnostic& first = d.all().front();
  EXPECT_NE(first.message.find(c.message), std::string::npos) << first.message;
  EXPECT_EQ(first.where.line, c.line) << first.message;
  EXPECT_EQ(first.where.column, c.column) << first.message;
}

// The position depends on the kind of error. A missing "." or ")" is reported at the token found
// in its place: for "S = ( \"+\" ." that is the "." in column 11, with the opening bracket's 1:5
// in the message. Errors in a pattern point inside it: in "%token t = /a(/ ." column 15 is the
// closing slash, where the ")" was due. The long expansion name has 41 characters, one over the
// limit.
INSTANTIATE_TEST_SUITE_P(
    Cases, GrammarReaderErrors,
    testing::Values(
        ErrorCase{"S = A .\n", "undefined symbol A", 1, 5},
        ErrorCase{"S = \"+\" .\nS = \"-\" .\n", "S is already defined at 1:1", 2, 1},
        ErrorCase{"S = \"+\"\nT = \"-\" .\n", "expected '.' at the end of the production of S", 2,
                  1},
        ErrorCase{"S = ( \"+\" .\n", "expected ')' to close the bracket at 1:5", 1, 11},
        ErrorCase{"S = \"+\" ] .\n", "expected '.'", 1, 9},
        ErrorCase{"S = \"if\" .\n", "is a word: write it as the keyword 'if'", 1, 5},
        ErrorCase{"S = '+' .\n", "a keyword must be a word", 1, 5},
        ErrorCase{"S = \"\" .\n", "empty literal", 1, 5},
        ErrorCase{"_S = \"+\" .\n", "reserved for helper", 1, 1},
        ErrorCase{"S = \"+\" @"
                  "a234567890123456789012345678901234567890x .\n",
                  "expansion name longer than 40", 1, 9},
        ErrorCase{"%token t = /a(/ .\nS = t .\n", "token t: missing ')'", 1, 15},
        ErrorCase{"%token t = /a*/ .\nS = t .\n", "matches the empty text", 1, 13},
        ErrorCase{"%token t = word .\nS = t .\n", "unknown token class 'word'", 1, 12},
        ErrorCase{"%start S .\n", "unknown declaration '%start'", 1, 1},
        ErrorCase{"S = \"+\" ; .\n", "unexpected character \";\"", 1, 9},
        ErrorCase{"S = \"x .\n", "malformed or unterminated literal", 1, 5},
        ErrorCase{"/* open\nS = \"+\" .\n", "unterminated comment", 1, 1},
        ErrorCase{"S = 'if\n' .\n", "unterminated keyword", 1, 5},
        ErrorCase{"S = 'if' 'do", "unterminated keyword", 1, 10},
        ErrorCase{"%comment \"\" .\nS = \"+\" .\n", "empty comment opener", 1, 10},
        ErrorCase{"%comment \"(*\" \"\" .\nS = \"+\" .\n", "empty comment closer", 1, 15},
        ErrorCase{"%token if = identifier .\nS = if 'if' .\n",
                  "keyword 'if' has the name of token if", 2, 8},
        ErrorCase{"%expect .\nS = \"+\" .\n", "%expect takes the number", 1, 9},
        ErrorCase{"%expect T \"+\" .\nS = \"+\" .\n", "%expect names T, which is no production", 1,
                  9},
        ErrorCase{"%expect S \"-\" .\nS = \"+\" .\n",
                  "%expect names literal \"-\", which is no terminal", 1, 11},
        ErrorCase{"%expect 1 .\n%expect 2 .\nS = \"+\" .\n",
                  "the number of conflicts is declared twice", 2, 9},
        ErrorCase{"S = \"+\" 2 .\n", "expected an element, found number 2", 1, 9},
        ErrorCase{"", "the grammar has no productions", 1, 1},
        ErrorCase{"%encoding latin-1 .\nS = \"+\" .\n",
                  "expected utf-8 or bytes after %encoding, found name 'latin-1'", 1, 11},
        ErrorCase{"%keywords nocase .\nS = \"+\" .\n",
                  "expected case-sensitive or case-insensitive after %keywords", 1, 11},
        ErrorCase{"%encoding bytes .\nS = \"+\" .\n%encoding utf-8 .\n",
                  "%encoding is already declared at 1:1", 3, 1},
        ErrorCase{"%token t = /\\p{Letters}+/ .\nS = t .\n",
                  "token t: unknown Unicode property 'Letters'", 1, 24},
        ErrorCase{"%encoding bytes .\n%token t = /\\p{L}+/ .\nS = t .\n",
                  "token t: \\p and \\P need UTF-8", 2, 15},
        ErrorCase{"S = \"\\xFF\" .\n", "the literal \"\\xFF\" is not well-formed UTF-8", 1, 5},
        ErrorCase{"%whitespace \" \\xA0\" .\nS = \"+\" .\n", "whitespace bytes from 0x80 on", 1,
                  13},
        ErrorCase{"%keywords case-insensitive .\n%token begin = identifier .\n"
                  "S = begin 'BEGIN' .\n",
                  "keyword 'begin' has the name of token", 3, 11}));

// %keywords case-insensitive files every keyword in lower case, so that
// every spelling in the grammar is one terminal; %encoding bytes keeps the
// scanner on bytes. Both reach the scanner's definitions.
TEST(GrammarReader, ReadsTheEncodingAndCaseInsensitiveKeywords) {
  Diagnostics d("g");
  GrammarText t = read(
      "S = 'BEGIN' { X } 'End' .\n"
      "X = 'begin' | 'Then' | \"\\xFF\" .\n"
      "%keywords case-insensitive .\n"
      "%encoding bytes .\n",
      &d);
  ASSERT_FALSE(d.hasErrors()) << d.format(d.all().at(0));
  const Grammar& g = t.grammar;
  // 'BEGIN' and the later 'begin' share terminal 3, so 'End' takes 4 and 'Then' 5. A second
  // terminal for the other spelling would shift the numbers after it.
  EXPECT_EQ(g.at(3).name, "begin");
  EXPECT_EQ(g.at(4).name, "end");
  EXPECT_EQ(g.at(5).name, "then");
  EXPECT_EQ(g.at(6).name, "\"\\xFF\"");
  // X is 402 because the brace before it in S has already taken 401.
  EXPECT_EQ(rules(g, 402), "'begin' | 'then' | \"\\xFF\"");
  EXPECT_TRUE(t.scanner.caseInsensitiveKeywords);
  EXPECT_EQ(t.scanner.encoding, PatternEncoding::kBytes);

  Diagnostics plain("g");
  // Without the declarations keywords keep their case, so the two spellings are two terminals, and
  // the scanner works on UTF-8.
  GrammarText u = read("S = 'BEGIN' 'begin' .\n", &plain);
  ASSERT_FALSE(plain.hasErrors());
  EXPECT_EQ(u.grammar.at(3).name, "BEGIN");
  EXPECT_EQ(u.grammar.at(4).name, "begin");
  EXPECT_FALSE(u.scanner.caseInsensitiveKeywords);
  EXPECT_EQ(u.scanner.encoding, PatternEncoding::kUtf8);
}

TEST(GrammarReader, ReadsDeclaredConflicts) {
  Diagnostics d("g");
  // The reader only records these declarations. This grammar has no conflict at all, and reading
  // it still gives no error. Those for S may follow its production, and they name a terminal in
  // its three spellings: a quoted keyword, a token's name and a literal.
  GrammarText t = read(
      "%token id = identifier .\n"
      "%expect 3 .\n"
      "S = id [ 'end' ] \"+\" .\n"
      "%expect S 'end' .\n"
      "%expect S id .\n"
      "%expect S \"+\" .\n",
      &d);
  ASSERT_FALSE(d.hasErrors()) << d.format(d.all().at(0));
  EXPECT_TRUE(t.declared.counted);
  EXPECT_EQ(t.declared.count, 3);
  // Each declaration keeps its own position, 2 for the count and 6 for the last named one, so that
  // a later message can point at it.
  EXPECT_EQ(t.declared.where.line, 2);
  ASSERT_EQ(t.declared.named.size(), 3u);
  EXPECT_EQ(t.grammar.at(t.declared.named[0].terminal).name, "end");
  EXPECT_TRUE(t.grammar.at(t.declared.named[0].terminal).keyword);
  EXPECT_EQ(t.declared.named[0].production, t.grammar.start);
  EXPECT_EQ(t.declared.named[1].terminal, 3);  // the token id
  EXPECT_EQ(t.grammar.at(t.declared.named[2].terminal).name, "\"+\"");
  EXPECT_EQ(t.declared.named[2].where.line, 6);
}

// Scanner definitions that can't work as written: a token that a literal
// or an earlier token always beats, and a keyword that the language's
// identifier pattern can't match.
TEST(GrammarReader, WarnsAboutShadowedTokensAndStrayKeywords) {
  struct Case {
    const char* text;
    const char* messages;
  };
  // Between matches of equal length the literal or the earlier token wins, so kw is lost: "if" and
  // "do" both match word. The token sign is lost to two literals together, though neither covers
  // it alone. The token as survives because /a+/ also matches "aa", which /a/ does not. 'End'
  // stands out since name matches 'begin' but has no capitals.
  const Case cases[] = {
      {"%token word = /[a-z]+/ .\n%token kw = /if|do/ .\nS = { word | kw } .\n",
       "g:2:1: warning: token kw can never be scanned: every text it matches is also matched by "
       "the earlier token word /[a-z]+/, which wins\n"},
      {"%token plus = /\\+/ .\nS = { plus | \"+\" } .\n",
       "g:1:1: warning: token plus can never be scanned: every text it matches is also matched by "
       "the literal \"+\", which wins\n"},
      {"%token sign = /\\+|-/ .\nS = { sign | \"+\" | \"-\" } .\n",
       "g:1:1: warning: token sign can never be scanned: every text it matches is also matched by "
       "the literals and earlier tokens, which win\n"},
      // Later and longer tokens are fine; so is a shorter earlier one.
      {"%token a = /a/ .\n%token as = /a+/ .\nS = { a | as } .\n", ""},
      {"%token name = /[a-z]+/ .\nS = { name | 'begin' | 'End' } .\n",
       "g:2:24: warning: no token pattern matches the keyword 'End', though name matches other "
       "keywords: check its spelling\n"},
      // Without an identifier-like token keywords need no pattern (JSON's true, null).
      {"%token num = integer .\nS = { num | 'true' | 'null' } .\n", ""},
  };
  for (const Case& c : cases) {
    Diagnostics d("g");
    read(c.text, &d);
    // The formatted messages are joined and compared whole, so a warning too many fails a case
    // just as a missing one does. An empty text means that no message may appear.
    std::string messages;
    for (const Diagnostic& m : d.all()) messages += d.format(m) + "\n";
    EXPECT_EQ(messages, c.messages) << c.text;
  }
}

TEST(GrammarReader, ReportsATextWithNulBytesOnce) {
  Diagnostics d("g");
  // The doubled backslashes hand the reader the escape \x00 and not a real zero byte, which would
  // end the C string there. Two of them in one literal give one message, at the literal's opening
  // quote in column 13.
  read("%whitespace \" \\x00\\x00\" .\nS = \"+\" .\n", &d);
  ASSERT_EQ(d.all().size(), 1u);
  EXPECT_EQ(d.format(d.all()[0]), "g:1:13: a text may not hold a NUL byte");
}

TEST(GrammarReader, WarnsAboutUnusedTokens) {
  Diagnostics d("g");
  read("%token unused = number .\nS = \"+\" .\n", &d);
  // A warning alone leaves hasErrors() false, so this grammar can still be used.
  EXPECT_FALSE(d.hasErrors());
  ASSERT_EQ(d.all().size(), 1u);
  EXPECT_EQ(d.all()[0].severity, Severity::kWarning);
  EXPECT_EQ(d.format(d.all()[0]), "g:1:1: warning: token unused is declared but never used");
}

TEST(GrammarReader, RefusesGrammarsThatDontFitTheNumbers) {
  // 397 literals fill the terminals 3 to 399 ($end and $empty take 1 and 2); one more is too many.
  std::string text = "S =";
  // The numbers make 397 different literals, "<0" to "<396". The leading "<" keeps texts such as
  // "<last" below from being plain words, which a literal may not be.
  for (int i = 0; i < 397; ++i) text += " \"<" + std::to_string(i) + "\"";
  Diagnostics fits("g");
  read(text + " .\n", &fits);
  EXPECT_FALSE(fits.hasErrors());
  Diagnostics over("g");
  read(text + " \"<last\" .\n", &over);
  ASSERT_TRUE(over.hasErrors());
  // Column 2674 is the opening quote of the literal that no longer fits. "S =" takes 3 columns and
  // the 397 literals with their spaces 50 + 540 + 2079 = 2669, which makes 2672; one more space
  // follows.
  EXPECT_EQ(over.format(over.all()[0]),
            "g:1:2674: too many terminals: the grammar needs 400, at most 399 fit (numbers 1 to "
            "399, 2 of them reserved)");
  Diagnostics threeOver("g");
  // "<b" appears twice and counts once: 399 + 3 = 402. The message gives the total needed, so
  // counting has to go on after the limit is passed.
  read(text + " \"<a\" \"<b\" \"<b\" \"<c\" .\n", &threeOver);
  ASSERT_TRUE(threeOver.hasErrors());
  EXPECT_NE(threeOver.all()[0].message.find("the grammar needs 402,"), std::string::npos)
      << threeOver.all()[0].message;

  std::string many = "S = \"+\"";
  // Each option needs a helper of its own, and S itself makes 1601. Using the same literal
  // throughout keeps the terminals far from their limit, so this error is the one reported.
  for (int i = 0; i < 1600; ++i) many += " [ \"+\" ]";
  Diagnostics nonTerminals("g");
  read(many + " .\n", &nonTerminals);
  ASSERT_TRUE(nonTerminals.hasErrors());
  EXPECT_NE(nonTerminals.all()[0].message.find(
                "too many non-terminals: the grammar needs 1601, at most 1600 fit"),
            std::string::npos)
      << nonTerminals.all()[0].message;

  // Rule numbers are 16-bit: 65536 alternatives, of a production or of a
  // repetition (whose empty rule makes one more), are refused while the
  // text is read.
  std::string alternatives = "\"+\"";
  // Starts at 1 because the text already holds one alternative, which makes 65535, the most that
  // fit. Equal alternatives are no error for the reader.
  for (int i = 1; i < 65535; ++i) alternatives += " | \"+\"";
  Diagnostics rulesFit("g");
  read("S = " + alternatives + " .\n", &rulesFit);
  EXPECT_FALSE(rulesFit.hasErrors());
  Diagnostics rulesOver("g");
  read("S = " + alternatives + " | \"+\" .\n", &rulesOver);
  ASSERT_TRUE(rulesOver.hasErrors());
  EXPECT_EQ(rulesOver.format(rulesOver.all()[0]),
            "g:1:1: S has 65536 alternatives: a compiled file holds at most 65535 rules a "
            "non-terminal");
  Diagnostics groupOver("g");
  // The same 65535 alternatives that fit in S are one too many in braces, where the empty rule
  // makes 65536.
  read("S = { " + alternatives + " } .\n", &groupOver);
  ASSERT_TRUE(groupOver.hasErrors());
  EXPECT_NE(groupOver.all()[0].message.find("a group in S has 65536 alternatives"),
            std::string::npos);

  Diagnostics longName("g");
  read(std::string(41, 'N') + " = \"+\" .\n", &longName);
  ASSERT_TRUE(longName.hasErrors());
  EXPECT_NE(longName.all()[0].message.find("longer than 40"), std::string::npos);
}

TEST(GrammarReader, RefusesDeepNestingWithoutRunningOutOfStack) {
  // The brackets are balanced, so depth is the only thing wrong with this text. The reader has to
  // stop at a limit of its own before its recursion uses up the stack.
  std::string text = "S = " + std::string(5000, '(') + "\"+\"" + std::string(5000, ')') + " .\n";
  Diagnostics d("g");
  read(text, &d);
  ASSERT_TRUE(d.hasErrors());
  EXPECT_NE(d.all()[0].message.find("nested too deeply"), std::string::npos);
}

TEST(GrammarReader, CountsColumnsInCharacters) {
  Diagnostics d("g");
  // In UTF-8 "é" is the two bytes C3 A9, so the undefined X is at column 9 in characters and at 10
  // in bytes. A C++ hex escape takes in every hex digit after it; the t, the backslash and the
  // quote that follow here end it.
  read("// \xC3\xA9t\xC3\xA9\nS = \"\xC3\xA9\" X .\n", &d);
  ASSERT_TRUE(d.hasErrors());
  EXPECT_EQ(d.all()[0].where.line, 2);
  EXPECT_EQ(d.all()[0].where.column, 9);  // "é" is one column
}

}  // namespace
}  // namespace synlib
